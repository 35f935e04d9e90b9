// The same key pressed in the window and in a terminal gives the same console bytes:
// each case is one key as SDL reports it (the key event and the text event after it)
// and as a terminal sends it, and the bytes a PC's BIOS would have queued for it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "hosts/terminal/keys.h"
#include "hosts/window/window_keys.h"

namespace {

struct SameKeyCase {
  const char* name;
  SDL_Keycode sym;
  uint16_t mod;
  const char* text;  // the window's text event after the key event, or nullptr for none
  std::string sent;  // what a terminal sends
  std::vector<uint8_t> bytes;
  bool console_break = false;
};

using namespace std::string_literals;

const SameKeyCase same_keys[] = {
    {"letter", SDLK_a, KMOD_NONE, "a", "a", {'a'}},
    {"capital", SDLK_q, KMOD_LSHIFT, "Q", "Q", {'Q'}},
    {"space", SDLK_SPACE, KMOD_NONE, " ", " ", {' '}},
    {"digit", SDLK_1, KMOD_NONE, "1", "1", {'1'}},
    {"Shift+digit", SDLK_1, KMOD_RSHIFT, "!", "!", {'!'}},
    {"tilde", SDLK_BACKQUOTE, KMOD_LSHIFT, "~", "~", {'~'}},
    {"e acute", SDLK_UNKNOWN, KMOD_NONE, "\xc3\xa9", "\xc3\xa9", {130}},
    {"u umlaut", SDLK_UNKNOWN, KMOD_NONE, "\xc3\xbc", "\xc3\xbc", {129}},
    {"capital U umlaut", SDLK_UNKNOWN, KMOD_LSHIFT, "\xc3\x9c", "\xc3\x9c", {154}},
    {"pound sign", SDLK_3, KMOD_LSHIFT, "\xc2\xa3", "\xc2\xa3", {156}},
    {"sharp s", SDLK_UNKNOWN, KMOD_NONE, "\xc3\x9f", "\xc3\x9f", {225}},
    {"upper half block", SDLK_UNKNOWN, KMOD_NONE, "\xe2\x96\x80", "\xe2\x96\x80", {223}},
    {"no-break space", SDLK_SPACE, KMOD_RALT, "\xc2\xa0", "\xc2\xa0", {255}},
    {"AltGr character", SDLK_q, KMOD_RALT, "@", "@", {'@'}},
    {"AltGr as Mode", SDLK_2, KMOD_MODE, "\xc2\xb2", "\xc2\xb2", {253}},  // superscript 2
    {"AltGr with the left Alt down", SDLK_q, KMOD_LALT | KMOD_RALT, "@", "@", {'@'}},
    // Characters code page 437 lacks: one stand-in byte each, so that they end it too.
    {"euro sign, AltGr+E", SDLK_e, KMOD_RALT, "\xe2\x82\xac", "\xe2\x82\xac", {'?'}},
    {"euro sign, AltGr as Mode", SDLK_e, KMOD_MODE, "\xe2\x82\xac", "\xe2\x82\xac", {'?'}},
    {"Cyrillic ya", 0x44F, KMOD_NONE, "\xd1\x8f", "\xd1\x8f", {'?'}},
    {"Cyrillic capital ZHE", 0x436, KMOD_LSHIFT, "\xd0\x96", "\xd0\x96", {'?'}},
    {"Greek lambda", 0x3BB, KMOD_NONE, "\xce\xbb", "\xce\xbb", {'?'}},
    {"Greek alpha, in the code page", 0x3B1, KMOD_NONE, "\xce\xb1", "\xce\xb1", {224}},
    {"Polish l with stroke", 0x142, KMOD_NONE, "\xc5\x82", "\xc5\x82", {'?'}},
    {"CJK ideograph from an input method",
     SDLK_UNKNOWN,
     KMOD_NONE,
     "\xe4\xb8\xad",
     "\xe4\xb8\xad",
     {'?'}},
    {"Hangul syllable", SDLK_UNKNOWN, KMOD_NONE, "\xed\x95\x9c", "\xed\x95\x9c", {'?'}},
    {"n-ary summation", SDLK_UNKNOWN, KMOD_NONE, "\xe2\x88\x91", "\xe2\x88\x91", {'?'}},
    {"emoji", SDLK_UNKNOWN, KMOD_NONE, "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", {'?'}},
    {"Enter", SDLK_RETURN, KMOD_NONE, nullptr, "\r", {13}},
    {"keypad Enter", SDLK_KP_ENTER, KMOD_NUM, nullptr, "\x1bOM", {13}},
    {"Esc", SDLK_ESCAPE, KMOD_NONE, nullptr, "\x1b", {27}},
    {"Backspace", SDLK_BACKSPACE, KMOD_NONE, nullptr, "\x7f", {8}},
    {"Tab", SDLK_TAB, KMOD_NONE, nullptr, "\t", {9}},
    {"Shift+Tab", SDLK_TAB, KMOD_LSHIFT, nullptr, "\x1b[Z", {0, 15}},
    {"Ctrl+A", SDLK_a, KMOD_LCTRL, nullptr, "\x01", {1}},
    {"Ctrl+Z", SDLK_z, KMOD_LCTRL, nullptr, "\x1a", {26}},
    {"Ctrl+[", SDLK_LEFTBRACKET, KMOD_LCTRL, nullptr, "\x1b", {27}},
    {"Ctrl+\\", SDLK_BACKSLASH, KMOD_LCTRL, nullptr, "\x1c", {28}},
    {"Ctrl+]", SDLK_RIGHTBRACKET, KMOD_RCTRL, nullptr, "\x1d", {29}},
    {"Ctrl+6", SDLK_6, KMOD_LCTRL, nullptr, "\x1e", {30}},
    // X gives Ctrl+- the text "-", which must not come as a second key.
    {"Ctrl+-", SDLK_MINUS, KMOD_LCTRL, "-", "\x1f", {31}},
    {"Ctrl+2, the character 0", SDLK_2, KMOD_LCTRL, nullptr, "\0"s, {0, 3}},
    {"Ctrl+C", SDLK_c, KMOD_LCTRL, nullptr, "\x03", {}, true},
    {"Up", SDLK_UP, KMOD_NONE, nullptr, "\x1b[A", {0, 72}},
    {"Down", SDLK_DOWN, KMOD_NONE, nullptr, "\x1b[B", {0, 80}},
    {"Right", SDLK_RIGHT, KMOD_NONE, nullptr, "\x1b[C", {0, 77}},
    {"Left", SDLK_LEFT, KMOD_NONE, nullptr, "\x1b[D", {0, 75}},
    {"Home", SDLK_HOME, KMOD_NONE, nullptr, "\x1b[H", {0, 71}},
    {"End", SDLK_END, KMOD_NONE, nullptr, "\x1b[F", {0, 79}},
    {"PgUp", SDLK_PAGEUP, KMOD_NONE, nullptr, "\x1b[5~", {0, 73}},
    {"PgDn", SDLK_PAGEDOWN, KMOD_NONE, nullptr, "\x1b[6~", {0, 81}},
    {"Ins", SDLK_INSERT, KMOD_NONE, nullptr, "\x1b[2~", {0, 82}},
    {"Del", SDLK_DELETE, KMOD_NONE, nullptr, "\x1b[3~", {0, 83}},
    {"F1", SDLK_F1, KMOD_NONE, nullptr, "\x1bOP", {0, 59}},
    {"F5", SDLK_F5, KMOD_NONE, nullptr, "\x1b[15~", {0, 63}},
    {"F10", SDLK_F10, KMOD_NONE, nullptr, "\x1b[21~", {0, 68}},
    {"F11", SDLK_F11, KMOD_NONE, nullptr, "\x1b[23~", {0, 133}},
    {"F12", SDLK_F12, KMOD_NONE, nullptr, "\x1b[24~", {0, 134}},
    // Alt with a character key: SDL still sends the character as text.
    {"Alt+A",
     SDLK_a,
     KMOD_LALT,
     "a",
     "\x1b"
     "a",
     {0, 30}},
    {"Alt+X", SDLK_x, KMOD_LALT, "x", "\x1bx", {0, 45}},
    {"Alt+Shift+M", SDLK_m, KMOD_LALT | KMOD_LSHIFT, "M", "\x1bM", {0, 50}},
    {"Alt+1",
     SDLK_1,
     KMOD_LALT,
     "1",
     "\x1b"
     "1",
     {0, 120}},
    {"Alt+9",
     SDLK_9,
     KMOD_LALT,
     "9",
     "\x1b"
     "9",
     {0, 128}},
    {"Alt+0",
     SDLK_0,
     KMOD_LALT,
     "0",
     "\x1b"
     "0",
     {0, 129}},
    {"Alt+-", SDLK_MINUS, KMOD_LALT, "-", "\x1b-", {0, 130}},
    {"Alt+.", SDLK_PERIOD, KMOD_LALT, ".", "\x1b.", {0, 52}},
};

void PrintTo(const SameKeyCase& k, std::ostream* os) { *os << k.name; }

std::vector<uint8_t> take_all(machine::Console& console) {
  std::vector<uint8_t> bytes;
  while (console.waiting()) bytes.push_back(console.read());
  return bytes;
}

class SameKey : public testing::TestWithParam<SameKeyCase> {};

TEST_P(SameKey, InTheWindow) {
  const SameKeyCase& k = GetParam();
  machine::Console console;
  hosts::WindowKeys keys;
  SDL_Keysym key{};
  key.sym = k.sym;
  key.mod = k.mod;
  keys.key(key, console);
  if (k.text) keys.text(k.text, console);
  EXPECT_EQ(take_all(console), k.bytes);
  EXPECT_EQ(console.consume_break(), k.console_break);
}

TEST_P(SameKey, InATerminal) {
  const SameKeyCase& k = GetParam();
  machine::Console console;
  hosts::KeyDecoder decoder;
  // Sent at once, read a byte at a time: the decoder is inside the key up to its last
  // byte, so reading up to a whole key takes all of it.
  for (size_t i = 0; i < k.sent.size(); i++) {
    bool more = i + 1 < k.sent.size();
    decoder.feed(k.sent[i], more, console);
    EXPECT_EQ(decoder.holding(), more) << "after byte " << i;
  }
  EXPECT_EQ(take_all(console), k.bytes);
  EXPECT_EQ(console.consume_break(), k.console_break);
  EXPECT_FALSE(decoder.holding());
}

// A test name of the case's number and its name in letters and digits.
std::string case_name(const testing::TestParamInfo<SameKeyCase>& p) {
  std::string name = std::to_string(p.index) + "_";
  for (const char* c = p.param.name; *c; c++) {
    bool alnum = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
    if (alnum) {
      name += *c;
    } else if (name.back() != '_') {
      name += '_';
    }
  }
  return name;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Keys, SameKey, testing::ValuesIn(same_keys), case_name);
// clang-format on

}  // namespace
