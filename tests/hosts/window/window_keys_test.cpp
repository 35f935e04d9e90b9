// Keys pressed in the window as the DOS console receives them: each case is one press
// as SDL reports it, a key event and (for a key with a character) the text event after
// it, and the bytes the BIOS would have queued.
#include <gtest/gtest.h>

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
    // No text event after a key with a character (SDL on Wayland without an input
    // method): the key's own character, as SDL names it.
    {"letter, no text event", SDLK_a, KMOD_NONE, nullptr, {'a'}, false},
    {"Shift+letter, no text event", SDLK_a, KMOD_RSHIFT, nullptr, {'A'}, false},
    {"Caps Lock letter, no text event", SDLK_a, KMOD_CAPS, nullptr, {'A'}, false},
    {"Shift+letter with Caps Lock, no text event",
     SDLK_a,
     KMOD_CAPS | KMOD_LSHIFT,
     nullptr,
     {'a'},
     false},
    {"digit, no text event", SDLK_7, KMOD_NONE, nullptr, {'7'}, false},
    {"Cyrillic letter, no text event", 0x44F, KMOD_NONE, nullptr, {'?'}, false, SDL_SCANCODE_Z},
    {"e acute, no text event", 0xE9, KMOD_NONE, nullptr, {130}, false, SDL_SCANCODE_2},
    {"keypad digit, Num Lock on, no text event", SDLK_KP_8, KMOD_NUM, nullptr, {'8'}, false},
    {"keypad plus, no text event", SDLK_KP_PLUS, KMOD_NONE, nullptr, {'+'}, false},
    {"Alt+Space, no text event", SDLK_SPACE, KMOD_LALT, nullptr, {' '}, false},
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
    keys.events_taken(console);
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
  bool last = true;  // no more events follow before the machine looks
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
    // SDL on Wayland sends key events with no text events when no input method answers:
    // each key's own character, in the order typed, never twice.
    {"letters with no text events, each batch alone",
     {{SDLK_a, KMOD_NONE, nullptr}, {SDLK_b, KMOD_NONE, nullptr}},
     {'a', 'b'}},
    {"letters with no text events, in one batch",
     {{SDLK_a, KMOD_NONE, nullptr, false}, {SDLK_b, KMOD_NONE, nullptr}},
     {'a', 'b'}},
    {"a key's text in a later batch than its key is not lost",
     {{SDLK_a, KMOD_NONE, nullptr, false}, {SDLK_UNKNOWN, KMOD_NONE, "a"}},
     {'a'}},
    {"a key with no text event, then a key with one",
     {{SDLK_a, KMOD_NONE, nullptr, false}, {SDLK_b, KMOD_NONE, "b"}},
     {'a', 'b'}},
    {"a then Ctrl+C, no text events",
     {{SDLK_a, KMOD_NONE, nullptr, false}, {SDLK_c, KMOD_LCTRL, nullptr}},
     {'a'}},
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
      if (step.last) keys.events_taken(console);
    }
    std::vector<uint8_t> bytes;
    while (console.waiting()) bytes.push_back(console.read());
    EXPECT_EQ(bytes, sequence.bytes);
  }
}

}  // namespace
