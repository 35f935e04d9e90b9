// Keys pressed in the window as the DOS console receives them: each case is one press
// as SDL reports it, a key event and (for a key with a character) the text event after
// it, and the bytes the BIOS would have queued.
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <string>
#include <vector>

#include "hosts/window/window_keys.h"

namespace {

struct Press {
  const char* name;
  SDL_Keycode sym;
  uint16_t mod;
  const char* text;  // the text event that follows, or nullptr for none
  std::vector<uint8_t> bytes;
  bool console_break;
  SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;  // the key's place, where it matters
};

// Keys only the window tells apart; the keys both hosts share are in same_key_test.cpp.
const Press presses[] = {
    {"keypad digit, Num Lock on", SDLK_KP_8, KMOD_NUM, "8", {'8'}, false},
    {"two characters of a dead key", SDLK_a, KMOD_NONE, "^a", {'^', 'a'}, false},
    {"Alt+Space, a space", SDLK_SPACE, KMOD_LALT, " ", {' '}, false},
    {"Ctrl+Alt+letter is Ctrl+letter", SDLK_a, KMOD_LCTRL | KMOD_LALT, nullptr, {1}, false},
    {"Ctrl+Shift+B", SDLK_b, KMOD_RCTRL | KMOD_LSHIFT, nullptr, {2}, false},
    {"keypad 8, Num Lock off", SDLK_KP_8, KMOD_NONE, nullptr, {0, 72}, false},
    {"keypad point, Num Lock off", SDLK_KP_PERIOD, KMOD_NONE, nullptr, {0, 83}, false},
    {"lone Shift", SDLK_LSHIFT, KMOD_LSHIFT, nullptr, {}, false},
    {"lone Ctrl", SDLK_RCTRL, KMOD_RCTRL, nullptr, {}, false},
    {"lone Alt", SDLK_LALT, KMOD_LALT, nullptr, {}, false},
    {"Caps Lock", SDLK_CAPSLOCK, KMOD_NONE, nullptr, {}, false},
    {"Ctrl+Break", SDLK_PAUSE, KMOD_RCTRL, nullptr, {}, true},
    {"Pause alone", SDLK_PAUSE, KMOD_NONE, nullptr, {}, false},
    {"Print Screen", SDLK_PRINTSCREEN, KMOD_NONE, nullptr, {}, false},
    // A layout whose letters are not ASCII: Ctrl and Alt go by the key's place, as on
    // the PC, whose BIOS knows the keys by their scan codes.
    {"Cyrillic letter", 0x44F, KMOD_NONE, "\xd1\x8f", {'?'}, false, SDL_SCANCODE_Z},
    {"Ctrl with the Cyrillic letter on Z", 0x44F, KMOD_LCTRL, nullptr, {26}, false, SDL_SCANCODE_Z},
    {"Ctrl with the Cyrillic letter on C, the break",
     0x441,
     KMOD_RCTRL,
     nullptr,
     {},
     true,
     SDL_SCANCODE_C},
    {"Alt with the Cyrillic letter on A, its text taken",
     0x444,
     KMOD_LALT,
     "\xd1\x84",
     {0, 30},
     false,
     SDL_SCANCODE_A},
    {"Alt with the Greek letter on the ; key",
     0x3C2,
     KMOD_LALT,
     "\xcf\x82",
     {0, 39},
     false,
     SDL_SCANCODE_SEMICOLON},
    {"Ctrl with the e acute on 2 (French layout)",
     0xE9,
     KMOD_LCTRL,
     nullptr,
     {0, 3},
     false,
     SDL_SCANCODE_2},
    {"e acute on 2 alone: its character",
     0xE9,
     KMOD_NONE,
     "\xc3\xa9",
     {130},
     false,
     SDL_SCANCODE_2},
    {"Alt with the Cyrillic letter on the ` key",
     0x451,
     KMOD_LALT,
     "\xd1\x91",
     {0, 41},
     false,
     SDL_SCANCODE_GRAVE},
};

TEST(WindowKeys, OnePressGivesTheBiosBytes) {
  for (const Press& press : presses) {
    SCOPED_TRACE(press.name);
    machine::Console console;
    SDL_Keysym key{};
    key.sym = press.sym;
    key.mod = press.mod;
    key.scancode = press.scancode;
    hosts::WindowKeys keys;
    keys.key(key, console);
    if (press.text) keys.text(press.text, console);
    std::vector<uint8_t> bytes;
    while (console.waiting()) bytes.push_back(console.read());
    EXPECT_EQ(bytes, press.bytes);
    EXPECT_EQ(console.consume_break(), press.console_break);
  }
}

// A key event that gave bytes takes the one text event after it, and only that one: when
// no text follows (a platform that sends none), the next key's text still counts.
struct Step {
  SDL_Keycode sym;  // a key event, or SDLK_UNKNOWN for a text event alone
  uint16_t mod;
  const char* text;  // the text event after it, or nullptr for none
};

struct Sequence {
  const char* name;
  std::vector<Step> steps;
  std::vector<uint8_t> bytes;
};

const Sequence sequences[] = {
    {"Alt+X held: each repeat once",
     {{SDLK_x, KMOD_LALT, "x"}, {SDLK_x, KMOD_LALT, "x"}},
     {0, 45, 0, 45}},
    {"Alt+X without its text, then a letter",
     {{SDLK_x, KMOD_LALT, nullptr}, {SDLK_b, KMOD_NONE, "b"}},
     {0, 45, 'b'}},
    {"Enter, then text with no key event (an input method)",
     {{SDLK_RETURN, KMOD_NONE, nullptr}, {SDLK_UNKNOWN, KMOD_NONE, "\xc3\xa9"}},
     {13, 130}},
    {"Alt+X, then a letter after Alt is let go",
     {{SDLK_x, KMOD_LALT, "x"}, {SDLK_x, KMOD_NONE, "x"}},
     {0, 45, 'x'}},
};

TEST(WindowKeys, NoKeyArrivesTwiceAndNoneIsLost) {
  for (const Sequence& sequence : sequences) {
    SCOPED_TRACE(sequence.name);
    machine::Console console;
    hosts::WindowKeys keys;
    for (const Step& step : sequence.steps) {
      if (step.sym != SDLK_UNKNOWN) {
        SDL_Keysym key{};
        key.sym = step.sym;
        key.mod = step.mod;
        keys.key(key, console);
      }
      if (step.text) keys.text(step.text, console);
    }
    std::vector<uint8_t> bytes;
    while (console.waiting()) bytes.push_back(console.read());
    EXPECT_EQ(bytes, sequence.bytes);
  }
}

// On Wayland: keys from the seat's own keyboard as xkbcommon makes them, and the texts
// SDL sent in the same batch of events (a text-input protocol's, an input method's).
enum Mods { none = 0, ctrl = 1, alt = 2, shift = 4, alt_graph = 8 };

hosts::XkbKey xkb(uint32_t keysym, uint32_t key, char32_t unshifted, char32_t character,
                  int mods = none) {
  hosts::XkbKey k;
  k.keysym = keysym;
  k.key = key;
  if (unshifted) k.unshifted = unshifted;
  if (character) k.character = character;
  k.ctrl = mods & ctrl;
  k.alt = mods & alt;
  k.shift = mods & shift;
  k.alt_graph = mods & alt_graph;
  return k;
}

struct WaylandBatch {
  const char* name;
  std::vector<hosts::XkbKey> keys;
  std::vector<std::string> texts;
  std::vector<uint8_t> bytes;
  bool console_break = false;
};

// Kernel key codes: the PC's scan codes on the main block.
constexpr uint32_t key_esc = 1, key_q = 16, key_a = 30, key_c = 46, key_x = 45, key_tab = 15,
                   key_enter = 28, key_kp8 = 72, key_f12 = 88;

const WaylandBatch wayland_batches[] = {
    {"letter, no text", {xkb('a', key_a, 'a', 'a')}, {}, {'a'}},
    {"letter and its text: once", {xkb('a', key_a, 'a', 'a')}, {"a"}, {'a'}},
    {"Shift+letter", {xkb('A', key_a, 'a', 'A', shift)}, {}, {'A'}},
    {"AltGr character", {xkb(XKB_KEY_at, key_q, 'q', '@', alt_graph)}, {}, {'@'}},
    {"Cyrillic letter from a virtual keyboard's own keymap",
     {xkb(XKB_KEY_Cyrillic_ya, key_esc, U'\u044F', U'\u044F')},
     {},
     {'?'}},
    {"Escape", {xkb(XKB_KEY_Escape, key_esc, 0, 0x1B)}, {}, {27}},
    {"Ctrl+C", {xkb('c', key_c, 'c', 0, ctrl)}, {}, {}, true},
    {"Ctrl with the Cyrillic letter on C: the break",
     {xkb(XKB_KEY_Cyrillic_es, key_c, U'\u0441', 0, ctrl)},
     {},
     {},
     true},
    {"a then Ctrl+C", {xkb('a', key_a, 'a', 'a'), xkb('c', key_c, 'c', 0, ctrl)}, {}, {'a'}, true},
    {"Alt+X", {xkb('x', key_x, 'x', 'x', alt)}, {}, {0, 45}},
    {"Shift+Tab", {xkb(XKB_KEY_ISO_Left_Tab, key_tab, 0, 0, shift)}, {}, {0, 15}},
    {"keypad 8, Num Lock off", {xkb(XKB_KEY_KP_Up, key_kp8, 0, 0)}, {}, {0, 72}},
    {"F12", {xkb(XKB_KEY_F12, key_f12, 0, 0)}, {}, {0, 134}},
    {"Alt+Enter is the window's, no key", {xkb(XKB_KEY_Return, key_enter, 0, 0x0D, alt)}, {}, {}},
    {"an input method's text, no key", {}, {"\xc3\xa9"}, {130}},
    {"lone Shift", {xkb(XKB_KEY_Shift_L, 42, 0, 0, shift)}, {}, {}},
};

TEST(WindowKeys, OnWaylandEachKeyOnceWithItsCharacter) {
  for (const WaylandBatch& batch : wayland_batches) {
    SCOPED_TRACE(batch.name);
    machine::Console console;
    hosts::WindowKeys keys;
    keys.wayland(batch.keys, batch.texts, console);
    std::vector<uint8_t> bytes;
    while (console.waiting()) bytes.push_back(console.read());
    EXPECT_EQ(bytes, batch.bytes);
    EXPECT_EQ(console.consume_break(), batch.console_break);
  }
}

}  // namespace
