// Keys pressed in the window as the DOS console receives them: each case is one press
// as SDL reports it, a key event and (for a key with a character) the text event after
// it, and the bytes the BIOS would have queued.
#include <gtest/gtest.h>

#include <vector>

#include "display/host/window_keys.h"

namespace {

struct Press {
  const char* name;
  // The key after the keyboard layout is applied. SDLK_UNKNOWN stands in cases where only the text
  // event identifies the character.
  SDL_Keycode sym;
  uint16_t mod;
  // UTF-8, so one character may take several bytes here and still give a single console byte. A
  // character the console's set lacks gives none, and a text of two characters gives two bytes.
  const char* text;  // the text event that follows, or nullptr for none
  // Keys without a character give a zero byte and then a scan code, so Up is 0, 72. An empty list
  // means the press queues nothing.
  std::vector<uint8_t> bytes;
  // A break is reported apart from the bytes: Ctrl+C sets it and does not queue a 3.
  bool console_break;
};

// Modifiers decide several cases. Ctrl with a letter gives its place in the alphabet, so Z is 26.
// Keypad 8 gives its digit through the text event with Num Lock on, and the same bytes as Up with
// it off. Pause breaks only together with Ctrl.
const Press presses[] = {
    {"letter", SDLK_a, KMOD_NONE, "a", {'a'}, false},
    {"Shift+letter", SDLK_a, KMOD_LSHIFT, "A", {'A'}, false},
    {"space", SDLK_SPACE, KMOD_NONE, " ", {' '}, false},
    {"digit", SDLK_1, KMOD_NONE, "1", {'1'}, false},
    {"Shift+digit", SDLK_1, KMOD_RSHIFT, "!", {'!'}, false},
    {"Alt+letter", SDLK_x, KMOD_LALT, "x", {'x'}, false},
    {"AltGr character", SDLK_q, KMOD_RALT, "@", {'@'}, false},
    {"keypad digit, Num Lock on", SDLK_KP_8, KMOD_NUM, "8", {'8'}, false},
    {"Latin-1 letter", SDLK_UNKNOWN, KMOD_NONE, "\xc3\xa9", {130}, false},     // e acute
    {"capital umlaut", SDLK_UNKNOWN, KMOD_LSHIFT, "\xc3\x9c", {154}, false},  // U umlaut
    {"pound sign", SDLK_3, KMOD_LSHIFT, "\xc2\xa3", {156}, false},
    {"sharp s", SDLK_UNKNOWN, KMOD_NONE, "\xc3\x9f", {225}, false},
    {"no such character", SDLK_e, KMOD_RALT, "\xe2\x82\xac", {}, false},  // euro sign
    {"two characters of a dead key", SDLK_a, KMOD_NONE, "^a", {'^', 'a'}, false},
    {"Enter", SDLK_RETURN, KMOD_NONE, nullptr, {13}, false},
    {"keypad Enter", SDLK_KP_ENTER, KMOD_NUM, nullptr, {13}, false},
    {"Esc", SDLK_ESCAPE, KMOD_NONE, nullptr, {27}, false},
    {"Backspace", SDLK_BACKSPACE, KMOD_NONE, nullptr, {8}, false},
    {"Tab", SDLK_TAB, KMOD_NONE, nullptr, {9}, false},
    {"Shift+Tab", SDLK_TAB, KMOD_LSHIFT, nullptr, {0, 15}, false},
    {"Ctrl+A", SDLK_a, KMOD_LCTRL, nullptr, {1}, false},
    {"Ctrl+Shift+B", SDLK_b, KMOD_RCTRL | KMOD_LSHIFT, nullptr, {2}, false},
    {"Ctrl+Z", SDLK_z, KMOD_LCTRL, nullptr, {26}, false},
    {"Up", SDLK_UP, KMOD_NONE, nullptr, {0, 72}, false},
    {"Down", SDLK_DOWN, KMOD_NONE, nullptr, {0, 80}, false},
    {"Left", SDLK_LEFT, KMOD_NONE, nullptr, {0, 75}, false},
    {"Right", SDLK_RIGHT, KMOD_NONE, nullptr, {0, 77}, false},
    {"Home", SDLK_HOME, KMOD_NONE, nullptr, {0, 71}, false},
    {"End", SDLK_END, KMOD_NONE, nullptr, {0, 79}, false},
    {"PgUp", SDLK_PAGEUP, KMOD_NONE, nullptr, {0, 73}, false},
    {"PgDn", SDLK_PAGEDOWN, KMOD_NONE, nullptr, {0, 81}, false},
    {"Ins", SDLK_INSERT, KMOD_NONE, nullptr, {0, 82}, false},
    {"Del", SDLK_DELETE, KMOD_NONE, nullptr, {0, 83}, false},
    {"F1", SDLK_F1, KMOD_NONE, nullptr, {0, 59}, false},
    {"F10", SDLK_F10, KMOD_NONE, nullptr, {0, 68}, false},
    {"F11", SDLK_F11, KMOD_NONE, nullptr, {0, 133}, false},
    {"F12", SDLK_F12, KMOD_NONE, nullptr, {0, 134}, false},
    {"keypad 8, Num Lock off", SDLK_KP_8, KMOD_NONE, nullptr, {0, 72}, false},
    {"keypad point, Num Lock off", SDLK_KP_PERIOD, KMOD_NONE, nullptr, {0, 83}, false},
    {"lone Shift", SDLK_LSHIFT, KMOD_LSHIFT, nullptr, {}, false},
    {"lone Ctrl", SDLK_RCTRL, KMOD_RCTRL, nullptr, {}, false},
    {"lone Alt", SDLK_LALT, KMOD_LALT, nullptr, {}, false},
    {"Caps Lock", SDLK_CAPSLOCK, KMOD_NONE, nullptr, {}, false},
    {"Ctrl+C", SDLK_c, KMOD_LCTRL, nullptr, {}, true},
    {"Ctrl+Break", SDLK_PAUSE, KMOD_RCTRL, nullptr, {}, true},
    {"Pause alone", SDLK_PAUSE, KMOD_NONE, nullptr, {}, false},
};

TEST(WindowKeys, OnePressGivesTheBiosBytes) {
  for (const Press& press : presses) {
    SCOPED_TRACE(press.name);
    // A new console for each press keeps bytes or a pending break from leaking into the next case.
    display::Console console;
    SDL_Keysym key{};
    key.sym = press.sym;
    key.mod = press.mod;
    // For a key with a character this call must queue nothing, since the text event below delivers
    // it; otherwise the letter a would arrive twice.
    console_key(key, console);
    if (press.text) console_text(press.text, console);
    std::vector<uint8_t> bytes;
    while (console.waiting()) bytes.push_back(console.take());
    // The whole queue was drained, so a surplus byte fails the case just as a missing one does.
    EXPECT_EQ(bytes, press.bytes);
    // Checked for every press, so an ordinary key that raised a break would fail too.
    EXPECT_EQ(console.take_break(), press.console_break);
  }
}

}  // namespace
