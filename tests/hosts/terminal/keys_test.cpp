// Terminal key sequences to PC console bytes. Expected bytes are the PC's: a character's
// code page 437 byte, or 0 and the BIOS scan code of an extended key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/terminal/keys.h"

namespace {

struct Typed {
  std::vector<int> bytes;
  bool brk = false;
};

// Feeds the bytes of each piece as the terminal sends them together: each with more
// to come but the last. `flush` says the rest never came.
void feed(hosts::KeyDecoder& decoder, const std::string& sent, machine::Console& console) {
  for (size_t i = 0; i < sent.size(); i++) decoder.feed(sent[i], i + 1 < sent.size(), console);
}

Typed type(const std::vector<std::string>& reads, bool flush = false) {
  machine::Console console;
  hosts::KeyDecoder decoder;
  for (const std::string& r : reads) feed(decoder, r, console);
  if (flush) decoder.flush(console);
  Typed t;
  while (console.waiting()) t.bytes.push_back(console.read());
  t.brk = console.consume_break();
  return t;
}

struct KeyCase {
  const char* name;
  std::string sent;
  std::vector<int> bytes;
};

// The terminal's own ways of sending a key; the keys both hosts share, with the bytes the
// window gives them too, are in same_key_test.cpp.
class WholeRead : public testing::TestWithParam<KeyCase> {};

TEST_P(WholeRead, GivesThePcBytes) {
  const KeyCase& c = GetParam();
  Typed t = type({c.sent});
  EXPECT_EQ(t.bytes, c.bytes);
  EXPECT_FALSE(t.brk);
}

using namespace std::string_literals;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Keys, WholeRead,
    testing::Values(
        KeyCase{"ctrl_j", "\n", {10}},
        KeyCase{"backspace_bs", "\b", {8}},
        KeyCase{"esc_esc", "\x1b\x1b", {27, 27}},
        KeyCase{"up_application", "\x1bOA", {0, 72}},
        KeyCase{"left_application", "\x1bOD", {0, 75}},
        KeyCase{"ctrl_up", "\x1b[1;5A", {0, 72}},
        KeyCase{"home_ss3", "\x1bOH", {0, 71}},
        KeyCase{"home_vt", "\x1b[1~", {0, 71}},
        KeyCase{"home_rxvt", "\x1b[7~", {0, 71}},
        KeyCase{"end_vt", "\x1b[4~", {0, 79}},
        KeyCase{"end_rxvt", "\x1b[8~", {0, 79}},
        KeyCase{"f2", "\x1bOQ", {0, 60}},
        KeyCase{"f3", "\x1bOR", {0, 61}},
        KeyCase{"f4", "\x1bOS", {0, 62}},
        KeyCase{"f1_vt", "\x1b[11~", {0, 59}},
        KeyCase{"f4_vt", "\x1b[14~", {0, 62}},
        KeyCase{"f6", "\x1b[17~", {0, 64}},
        KeyCase{"f7", "\x1b[18~", {0, 65}},
        KeyCase{"f8", "\x1b[19~", {0, 66}},
        KeyCase{"f9", "\x1b[20~", {0, 67}},
        KeyCase{"shift_f1", "\x1b[1;2P", {0, 59}},
        KeyCase{"f1_linux", "\x1b[[A", {0, 59}},
        KeyCase{"f5_linux", "\x1b[[E", {0, 63}},
        KeyCase{"esc_then_a_key_without_alt_code", "\x1b!", {27, '!'}},
        KeyCase{"unknown_csi", "\x1b[99~", {}},
        KeyCase{"terminal_report", "\x1b[?1;2c", {}},
        KeyCase{"csi_broken_by_esc", "\x1b[1\x1b[B", {0, 80}},
        KeyCase{"stray_continuation", "\x80", {'?'}},
        KeyCase{"bad_lead", "\xff", {'?'}},
        KeyCase{"lead_then_ascii", "\xc3" "a", {'?', 'a'}},
        KeyCase{"several", "ab\x1b[Ac\x1b", {'a', 'b', 0, 72, 'c', 27}}),
    [](const testing::TestParamInfo<KeyCase>& p) { return std::string(p.param.name); });
// clang-format on

TEST(KeyDecoder, CtrlCIsTheConsoleBreakNotAByte) {
  Typed t = type({"x\x03"});
  EXPECT_EQ(t.bytes, std::vector<int>{'x'});
  EXPECT_TRUE(t.brk);
}

struct SplitCase {
  const char* name;
  std::vector<std::string> reads;
  bool flush;
  std::vector<int> bytes;
};

class SplitRead : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitRead, TakesTheSequenceWhole) {
  const SplitCase& c = GetParam();
  EXPECT_EQ(type(c.reads, c.flush).bytes, c.bytes);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Keys, SplitRead,
    testing::Values(
        SplitCase{"csi_after_bracket", {"\x1b[", "A"}, false, {0, 72}},
        SplitCase{"csi_in_parameters", {"\x1b[2", "4~"}, false, {0, 134}},
        SplitCase{"ss3", {"\x1bO", "P"}, false, {0, 59}},
        SplitCase{"linux_f_key", {"\x1b[[", "B"}, false, {0, 60}},
        SplitCase{"utf8", {"\xe2\x96", "\x80"}, false, {0xDF}},
        SplitCase{"held_until_more", {"\x1b[1;"}, false, {}},
        // An Esc at the end is not held: Esc then a letter in the next read is two keys.
        SplitCase{"esc_not_held", {"\x1b", "a"}, false, {27, 'a'}},
        SplitCase{"rest_never_came", {"\x1b[1;"}, true, {27, '[', '1', ';'}},
        SplitCase{"ss3_never_finished", {"\x1bO"}, true, {27, 'O'}},
        SplitCase{"utf8_never_finished", {"\xc3"}, true, {'?'}}),
    [](const testing::TestParamInfo<SplitCase>& p) { return std::string(p.param.name); });
// clang-format on

// A bracketed paste is one key, that of its first character, given at its end; the rest
// of its text is no keys, however it is cut into reads.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Paste, SplitRead,
    testing::Values(
        SplitCase{"command_line", {"\x1b[200~echo PASTED; touch /tmp/x\r\x1b[201~"}, false, {'e'}},
        SplitCase{"in_pieces", {"\x1b[20", "0~ech", "o\r\x1b[2", "01~"}, false, {'e'}},
        SplitCase{"then_a_key", {"\x1b[200~ab\x1b[201~x"}, false, {'a', 'x'}},
        SplitCase{"empty", {"\x1b[200~\x1b[201~"}, false, {}},
        SplitCase{"one_character", {"\x1b[200~q\x1b[201~"}, false, {'q'}},
        SplitCase{"first_is_utf8", {"\x1b[200~\xc3\xa9t\xc3\xa9\x1b[201~"}, false, {130}},
        SplitCase{"first_is_a_sequence", {"\x1b[200~\x1b[Ax\x1b[201~"}, false, {0, 72}},
        SplitCase{"escapes_inside", {"\x1b[200~a\x1b\x1b[20\x1b[201\x1b[201~b"}, false, {'a', 'b'}},
        SplitCase{"ctrl_c_inside", {"\x1b[200~a\x03\x1b[201~"}, false, {'a'}},
        SplitCase{"long", {"\x1b[200~" + std::string(100000, 'z') + "\x1b[201~"}, false, {'z'}},
        SplitCase{"end_never_came", {"\x1b[200~abc\x1b[20"}, true, {'a'}},
        SplitCase{"start_cut_off", {"\x1b[200"}, true, {27, '[', '2', '0', '0'}}),
    [](const testing::TestParamInfo<SplitCase>& p) { return std::string(p.param.name); });
// clang-format on

// The terminal host reads until the decoder is out of a key: a paste is held to its
// last byte, so that none of it is left for the shell, and no further.
TEST(KeyDecoder, HoldsAPasteToItsEnd) {
  const std::string sent = "\x1b[200~ls -l\r\x1b[201~";
  machine::Console console;
  hosts::KeyDecoder decoder;
  for (size_t i = 0; i < sent.size(); i++) {
    decoder.feed(sent[i], i + 1 < sent.size(), console);
    EXPECT_EQ(decoder.holding(), i + 1 < sent.size()) << "after byte " << i;
    EXPECT_EQ(console.waiting(), i + 1 == sent.size()) << "after byte " << i;
  }
  EXPECT_FALSE(decoder.pasting());
  EXPECT_EQ(console.read(), 'l');
  EXPECT_FALSE(console.waiting());
}

TEST(KeyDecoder, APasteOfCtrlCIsTheBreak) {
  Typed t = type({"\x1b[200~\x03x\x1b[201~"});
  EXPECT_EQ(t.bytes, std::vector<int>{});
  EXPECT_TRUE(t.brk);
}

TEST(KeyDecoder, HoldsOnlyACutOffSequence) {
  machine::Console console;
  hosts::KeyDecoder decoder;
  feed(decoder, "\x1b[", console);
  EXPECT_TRUE(decoder.holding());
  EXPECT_FALSE(console.waiting());
  feed(decoder, "B", console);
  EXPECT_FALSE(decoder.holding());
  feed(decoder, "\x1b", console);
  EXPECT_FALSE(decoder.holding());
}

// A control sequence that goes on past any key's is dropped at 32 bytes, not held without
// end; what follows is keys of its own.
TEST(KeyDecoder, GivesUpOnASequenceWithoutEnd) {
  const std::string sent = "\x1b[" + std::string(40, '1') + "~";
  machine::Console console;
  hosts::KeyDecoder decoder;
  for (size_t i = 0; i < sent.size(); i++) {
    decoder.feed(sent[i], i + 1 < sent.size(), console);
    if (i + 1 == 31 || i + 1 == 32) {
      EXPECT_EQ(decoder.holding(), i + 1 == 31) << "after byte " << i;
    }
  }
  std::vector<int> bytes;
  while (console.waiting()) bytes.push_back(console.read());
  std::vector<int> rest(10, '1');
  rest.push_back('~');
  EXPECT_EQ(bytes, rest);
}

// The terminal host reads a byte at a time until the decoder is out of a key, and leaves
// the rest in the terminal: the decoder is out exactly where each key ends.
TEST(KeyDecoder, IsOutOfAKeyExactlyWhereOneEnds) {
  // a, Up, é, F1, Esc and Ctrl+C sent together, b, and an Esc with nothing after it.
  const std::string sent =
      "a\x1b[A\xc3\xa9\x1bOP\x1b\x03"
      "b\x1b";
  const std::vector<size_t> ends = {1, 4, 6, 9, 11, 12, 13};  // bytes read by then
  machine::Console console;
  hosts::KeyDecoder decoder;
  std::vector<size_t> out;
  for (size_t i = 0; i < sent.size(); i++) {
    decoder.feed(sent[i], i + 1 < sent.size(), console);
    if (!decoder.holding()) out.push_back(i + 1);
  }
  EXPECT_EQ(out, ends);
  // The console in order, the break as -1: where Ctrl+C was typed.
  std::vector<int> queued;
  for (;;) {
    if (console.waiting()) {
      queued.push_back(console.read());
    } else if (console.consume_break()) {
      queued.push_back(-1);
    } else {
      break;
    }
  }
  EXPECT_EQ(queued, (std::vector<int>{'a', 0, 72, 130, 0, 59, 27, -1, 'b', 27}));
}

// An Esc with more already sent after it starts a sequence; with nothing after it, it is
// the Esc key at once.
TEST(KeyDecoder, EscWaitsOnlyForBytesAlreadySent) {
  machine::Console console;
  hosts::KeyDecoder decoder;
  decoder.feed('\x1b', true, console);
  EXPECT_TRUE(decoder.holding());
  EXPECT_FALSE(console.waiting());
  decoder.feed('a', false, console);
  EXPECT_FALSE(decoder.holding());
  EXPECT_EQ(console.read(), 0);
  EXPECT_EQ(console.read(), 30);  // Alt+A
  decoder.feed('\x1b', false, console);
  EXPECT_FALSE(decoder.holding());
  EXPECT_EQ(console.read(), 27);
}

}  // namespace
