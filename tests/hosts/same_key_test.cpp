// The same key pressed in the window, in a terminal and in the page gives the same
// console bytes: each case is one key as SDL reports it (the key event and the text event
// after it), as a terminal sends it and as a browser names it, and the bytes a PC's BIOS
// would have queued for it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "hosts/terminal/keys.h"
#include "hosts/web/web_keys.h"
#include "hosts/window/window_keys.h"

namespace {

struct SameKeyCase {
  const char* name;
  SDL_Keycode sym;
  uint16_t mod;
  const char* text;     // the window's text event after the key event, or nullptr for none
  std::string sent;     // what a terminal sends
  const char* web_key;  // what a browser names it: KeyboardEvent.key
  const char* code;     // and KeyboardEvent.code, its place
  std::vector<uint8_t> bytes;
  bool console_break = false;
};

using namespace std::string_literals;

const SameKeyCase same_keys[] = {
    {"letter", SDLK_a, KMOD_NONE, "a", "a", "a", "KeyA", {'a'}},
    {"capital", SDLK_q, KMOD_LSHIFT, "Q", "Q", "Q", "KeyQ", {'Q'}},
    {"space", SDLK_SPACE, KMOD_NONE, " ", " ", " ", "Space", {' '}},
    {"digit", SDLK_1, KMOD_NONE, "1", "1", "1", "Digit1", {'1'}},
    {"Shift+digit", SDLK_1, KMOD_RSHIFT, "!", "!", "!", "Digit1", {'!'}},
    {"tilde", SDLK_BACKQUOTE, KMOD_LSHIFT, "~", "~", "~", "Backquote", {'~'}},
    {"e acute", SDLK_UNKNOWN, KMOD_NONE, "\xc3\xa9", "\xc3\xa9", "\xc3\xa9", "", {130}},
    {"u umlaut", SDLK_UNKNOWN, KMOD_NONE, "\xc3\xbc", "\xc3\xbc", "\xc3\xbc", "", {129}},
    {"capital U umlaut", SDLK_UNKNOWN, KMOD_LSHIFT, "\xc3\x9c", "\xc3\x9c", "\xc3\x9c", "", {154}},
    {"pound sign", SDLK_3, KMOD_LSHIFT, "\xc2\xa3", "\xc2\xa3", "\xc2\xa3", "Digit3", {156}},
    {"sharp s", SDLK_UNKNOWN, KMOD_NONE, "\xc3\x9f", "\xc3\x9f", "\xc3\x9f", "", {225}},
    {"upper half block",
     SDLK_UNKNOWN,
     KMOD_NONE,
     "\xe2\x96\x80",
     "\xe2\x96\x80",
     "\xe2\x96\x80",
     "",
     {223}},
    {"no-break space", SDLK_SPACE, KMOD_RALT, "\xc2\xa0", "\xc2\xa0", "\xc2\xa0", "Space", {255}},
    {"AltGr character", SDLK_q, KMOD_RALT, "@", "@", "@", "KeyQ", {'@'}},
    {"AltGr as Mode",
     SDLK_2,
     KMOD_MODE,
     "\xc2\xb2",
     "\xc2\xb2",
     "\xc2\xb2",
     "Digit2",
     {253}},  // superscript 2
    {"AltGr with the left Alt down", SDLK_q, KMOD_LALT | KMOD_RALT, "@", "@", "@", "KeyQ", {'@'}},
    // Characters code page 437 lacks: one stand-in byte each, so that they end it too.
    {"euro sign, AltGr+E",
     SDLK_e,
     KMOD_RALT,
     "\xe2\x82\xac",
     "\xe2\x82\xac",
     "\xe2\x82\xac",
     "KeyE",
     {'?'}},
    {"euro sign, AltGr as Mode",
     SDLK_e,
     KMOD_MODE,
     "\xe2\x82\xac",
     "\xe2\x82\xac",
     "\xe2\x82\xac",
     "KeyE",
     {'?'}},
    {"Cyrillic ya", 0x44F, KMOD_NONE, "\xd1\x8f", "\xd1\x8f", "\xd1\x8f", "", {'?'}},
    {"Cyrillic capital ZHE", 0x436, KMOD_LSHIFT, "\xd0\x96", "\xd0\x96", "\xd0\x96", "", {'?'}},
    {"Greek lambda", 0x3BB, KMOD_NONE, "\xce\xbb", "\xce\xbb", "\xce\xbb", "", {'?'}},
    {"Greek alpha, in the code page",
     0x3B1,
     KMOD_NONE,
     "\xce\xb1",
     "\xce\xb1",
     "\xce\xb1",
     "",
     {224}},
    {"Polish l with stroke", 0x142, KMOD_NONE, "\xc5\x82", "\xc5\x82", "\xc5\x82", "", {'?'}},
    {"CJK ideograph from an input method",
     SDLK_UNKNOWN,
     KMOD_NONE,
     "\xe4\xb8\xad",
     "\xe4\xb8\xad",
     "\xe4\xb8\xad",
     "",
     {'?'}},
    {"Hangul syllable",
     SDLK_UNKNOWN,
     KMOD_NONE,
     "\xed\x95\x9c",
     "\xed\x95\x9c",
     "\xed\x95\x9c",
     "",
     {'?'}},
    {"n-ary summation",
     SDLK_UNKNOWN,
     KMOD_NONE,
     "\xe2\x88\x91",
     "\xe2\x88\x91",
     "\xe2\x88\x91",
     "",
     {'?'}},
    {"emoji",
     SDLK_UNKNOWN,
     KMOD_NONE,
     "\xf0\x9f\x98\x80",
     "\xf0\x9f\x98\x80",
     "\xf0\x9f\x98\x80",
     "",
     {'?'}},
    {"Enter", SDLK_RETURN, KMOD_NONE, nullptr, "\r", "Enter", "Enter", {13}},
    {"keypad Enter", SDLK_KP_ENTER, KMOD_NUM, nullptr, "\x1bOM", "Enter", "NumpadEnter", {13}},
    {"Esc", SDLK_ESCAPE, KMOD_NONE, nullptr, "\x1b", "Escape", "Escape", {27}},
    {"Backspace", SDLK_BACKSPACE, KMOD_NONE, nullptr, "\x7f", "Backspace", "Backspace", {8}},
    {"Tab", SDLK_TAB, KMOD_NONE, nullptr, "\t", "Tab", "Tab", {9}},
    {"Shift+Tab", SDLK_TAB, KMOD_LSHIFT, nullptr, "\x1b[Z", "Tab", "Tab", {0, 15}},
    {"Ctrl+A", SDLK_a, KMOD_LCTRL, nullptr, "\x01", "a", "KeyA", {1}},
    {"Ctrl+Z", SDLK_z, KMOD_LCTRL, nullptr, "\x1a", "z", "KeyZ", {26}},
    {"Ctrl+[", SDLK_LEFTBRACKET, KMOD_LCTRL, nullptr, "\x1b", "[", "BracketLeft", {27}},
    {"Ctrl+\\", SDLK_BACKSLASH, KMOD_LCTRL, nullptr, "\x1c", "\\", "Backslash", {28}},
    {"Ctrl+]", SDLK_RIGHTBRACKET, KMOD_RCTRL, nullptr, "\x1d", "]", "BracketRight", {29}},
    {"Ctrl+6", SDLK_6, KMOD_LCTRL, nullptr, "\x1e", "6", "Digit6", {30}},
    // X gives Ctrl+- the text "-", which must not come as a second key.
    {"Ctrl+-", SDLK_MINUS, KMOD_LCTRL, "-", "\x1f", "-", "Minus", {31}},
    {"Ctrl+2, the character 0", SDLK_2, KMOD_LCTRL, nullptr, "\0"s, "2", "Digit2", {0, 3}},
    {"Ctrl+C", SDLK_c, KMOD_LCTRL, nullptr, "\x03", "c", "KeyC", {}, true},
    {"Up", SDLK_UP, KMOD_NONE, nullptr, "\x1b[A", "ArrowUp", "ArrowUp", {0, 72}},
    {"Down", SDLK_DOWN, KMOD_NONE, nullptr, "\x1b[B", "ArrowDown", "ArrowDown", {0, 80}},
    {"Right", SDLK_RIGHT, KMOD_NONE, nullptr, "\x1b[C", "ArrowRight", "ArrowRight", {0, 77}},
    {"Left", SDLK_LEFT, KMOD_NONE, nullptr, "\x1b[D", "ArrowLeft", "ArrowLeft", {0, 75}},
    {"Home", SDLK_HOME, KMOD_NONE, nullptr, "\x1b[H", "Home", "Home", {0, 71}},
    {"End", SDLK_END, KMOD_NONE, nullptr, "\x1b[F", "End", "End", {0, 79}},
    {"PgUp", SDLK_PAGEUP, KMOD_NONE, nullptr, "\x1b[5~", "PageUp", "PageUp", {0, 73}},
    {"PgDn", SDLK_PAGEDOWN, KMOD_NONE, nullptr, "\x1b[6~", "PageDown", "PageDown", {0, 81}},
    {"Ins", SDLK_INSERT, KMOD_NONE, nullptr, "\x1b[2~", "Insert", "Insert", {0, 82}},
    {"Del", SDLK_DELETE, KMOD_NONE, nullptr, "\x1b[3~", "Delete", "Delete", {0, 83}},
    {"F1", SDLK_F1, KMOD_NONE, nullptr, "\x1bOP", "F1", "F1", {0, 59}},
    {"F5", SDLK_F5, KMOD_NONE, nullptr, "\x1b[15~", "F5", "F5", {0, 63}},
    {"F10", SDLK_F10, KMOD_NONE, nullptr, "\x1b[21~", "F10", "F10", {0, 68}},
    {"F11", SDLK_F11, KMOD_NONE, nullptr, "\x1b[23~", "F11", "F11", {0, 133}},
    {"F12", SDLK_F12, KMOD_NONE, nullptr, "\x1b[24~", "F12", "F12", {0, 134}},
    // Alt with a character key: SDL still sends the character as text.
    {"Alt+A",
     SDLK_a,
     KMOD_LALT,
     "a",
     "\x1b"
     "a",
     "a",
     "KeyA",
     {0, 30}},
    {"Alt+X", SDLK_x, KMOD_LALT, "x", "\x1bx", "x", "KeyX", {0, 45}},
    {"Alt+Shift+M", SDLK_m, KMOD_LALT | KMOD_LSHIFT, "M", "\x1bM", "M", "KeyM", {0, 50}},
    {"Alt+1",
     SDLK_1,
     KMOD_LALT,
     "1",
     "\x1b"
     "1",
     "1",
     "Digit1",
     {0, 120}},
    {"Alt+9",
     SDLK_9,
     KMOD_LALT,
     "9",
     "\x1b"
     "9",
     "9",
     "Digit9",
     {0, 128}},
    {"Alt+0",
     SDLK_0,
     KMOD_LALT,
     "0",
     "\x1b"
     "0",
     "0",
     "Digit0",
     {0, 129}},
    {"Alt+-", SDLK_MINUS, KMOD_LALT, "-", "\x1b-", "-", "Minus", {0, 130}},
    {"Alt+.", SDLK_PERIOD, KMOD_LALT, ".", "\x1b.", ".", "Period", {0, 52}},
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

TEST_P(SameKey, InThePage) {
  const SameKeyCase& k = GetParam();
  machine::Console console;
  hosts::WebKey key{k.web_key,
                    k.code,
                    bool(k.mod & KMOD_CTRL),
                    bool(k.mod & KMOD_ALT),
                    bool(k.mod & KMOD_SHIFT),
                    bool(k.mod & (KMOD_RALT | KMOD_MODE))};
  EXPECT_EQ(hosts::web_key(key, console), !k.bytes.empty() || k.console_break);
  EXPECT_EQ(take_all(console), k.bytes);
  EXPECT_EQ(console.consume_break(), k.console_break);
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
