// Keys pressed in the page as the DOS console receives them: each case is one keydown as
// a browser reports it (its key, its code, the modifiers held) and the bytes the BIOS
// would have queued for that key on a PC.
#include <gtest/gtest.h>

#include <vector>

#include "hosts/web/web_keys.h"

namespace {

// Each value is a bit of its own, so a row can join them with |: ctrl | alt | alt_graph is 1 + 2 +
// 8 = 11. The enum is unscoped, so the result is a plain int, which is what Press::mods holds.
enum Mods { none = 0, ctrl = 1, alt = 2, shift = 4, alt_graph = 8 };

// Rows fill this by position, so a new field belongs at the end with a default, as console_break
// has; put elsewhere it would shift the values of every row.
struct Press {
  const char* name;
  const char* key;
  const char* code;
  int mods;
  // In the order they are read. A key without a character takes two entries, a 0 and then its
  // code, as {0, 59} for F1; an empty list means that nothing may be queued.
  std::vector<uint8_t> bytes;
  // The break is checked apart from the queue: Ctrl+C expects no bytes and true here.
  bool console_break = false;
};

// Rows that differ in one input show which one decides. "z" on KeyY expects 'z', from the key; a
// Cyrillic key with Ctrl on KeyZ expects 26, from the code. Numpad7 gives {0, 71} or '7' by its
// key alone. A character of several UTF-8 bytes still gives one byte: the emoji's four become a
// single '?'.
const Press presses[] = {
    {"letter", "a", "KeyA", none, {'a'}},
    {"shifted letter", "A", "KeyA", shift, {'A'}},
    {"space", " ", "Space", none, {' '}},
    {"layout's letter at another place", "z", "KeyY", none, {'z'}},
    {"accented letter in code page 437", "\xC3\xA9", "Digit2", none, {0x82}},
    {"pound sign", "\xC2\xA3", "Digit3", shift, {0x9C}},
    // Characters code page 437 lacks: the stand-in '?', so that they end it too.
    {"euro sign, not in code page 437", "\xE2\x82\xAC", "KeyE", alt_graph, {'?'}},
    {"Cyrillic letter", "\xD1\x8F", "KeyZ", none, {'?'}},
    {"Ctrl with the Cyrillic letter on Z", "\xD1\x8F", "KeyZ", ctrl, {26}},
    {"Ctrl with the Cyrillic letter on C, the break", "\xD1\x81", "KeyC", ctrl, {}, true},
    {"CJK ideograph", "\xE4\xB8\xAD", "", none, {'?'}},
    {"emoji", "\xF0\x9F\x98\x80", "", none, {'?'}},
    {"AltGr character (Ctrl+Alt on some systems)", "@", "KeyQ", ctrl | alt | alt_graph, {'@'}},
    {"Enter", "Enter", "Enter", none, {13}},
    {"keypad Enter", "Enter", "NumpadEnter", none, {13}},
    {"Esc", "Escape", "Escape", none, {27}},
    {"Backspace", "Backspace", "Backspace", none, {8}},
    {"Tab", "Tab", "Tab", none, {9}},
    {"Shift+Tab, the back tab", "Tab", "Tab", shift, {0, 15}},
    {"F1", "F1", "F1", none, {0, 59}},
    {"F10", "F10", "F10", none, {0, 68}},
    {"F11", "F11", "F11", none, {0, 133}},
    {"F12", "F12", "F12", none, {0, 134}},
    {"F13, no PC key", "F13", "F13", none, {}},
    {"up", "ArrowUp", "ArrowUp", none, {0, 72}},
    {"left", "ArrowLeft", "ArrowLeft", none, {0, 75}},
    {"Home", "Home", "Home", none, {0, 71}},
    {"Page Down", "PageDown", "PageDown", none, {0, 81}},
    {"Insert", "Insert", "Insert", none, {0, 82}},
    {"Delete", "Delete", "Delete", none, {0, 83}},
    {"keypad 7, Num Lock off", "Home", "Numpad7", none, {0, 71}},
    {"keypad 7, Num Lock on", "7", "Numpad7", none, {'7'}},
    {"Ctrl+A", "a", "KeyA", ctrl, {1}},
    {"Ctrl+Z", "z", "KeyZ", ctrl, {26}},
    {"Ctrl+Shift+B", "B", "KeyB", ctrl | shift, {2}},
    {"Ctrl+[", "[", "BracketLeft", ctrl, {27}},
    {"Ctrl+6", "6", "Digit6", ctrl, {30}},
    {"Ctrl+-", "-", "Minus", ctrl, {31}},
    {"Ctrl+2, the character 0", "2", "Digit2", ctrl, {0, 3}},
    {"Alt+Q", "q", "KeyQ", alt, {0, 16}},
    {"Alt+A", "a", "KeyA", alt, {0, 30}},
    {"Alt+M", "m", "KeyM", alt, {0, 50}},
    {"Alt+1", "1", "Digit1", alt, {0, 120}},
    {"Alt+=", "=", "Equal", alt, {0, 131}},
    {"Alt+Space, a space", " ", "Space", alt, {' '}},
    {"Ctrl+C", "c", "KeyC", ctrl, {}, true},
    {"Ctrl+Break", "Cancel", "Pause", ctrl, {}, true},
    {"Pause alone", "Pause", "Pause", none, {}},
    {"lone Shift", "Shift", "ShiftLeft", shift, {}},
    {"lone Ctrl", "Control", "ControlRight", ctrl, {}},
    {"dead key", "Dead", "BracketLeft", none, {}},
    {"Caps Lock", "CapsLock", "CapsLock", none, {}},
    {"a key the browser cannot name", "Unidentified", "", none, {}},
};

TEST(WebKeys, OneKeydownGivesTheBiosBytes) {
  for (const Press& press : presses) {
    SCOPED_TRACE(press.name);
    // New for each row, so that bytes or a break left by one key cannot count for the next.
    machine::Console console;
    hosts::WebKey key{press.key,
                      press.code,
                      bool(press.mods & ctrl),
                      bool(press.mods & alt),
                      bool(press.mods & shift),
                      bool(press.mods & alt_graph)};
    bool taken = hosts::web_key(key, console);
    std::vector<uint8_t> bytes;
    while (console.waiting()) bytes.push_back(console.read());
    EXPECT_EQ(bytes, press.bytes);
    bool broke = console.consume_break();
    EXPECT_EQ(broke, press.console_break);
    // True for a key that queued bytes or raised the break, so Ctrl+C is taken though its list is
    // empty, while F13 and a lone Shift are not.
    EXPECT_EQ(taken, !press.bytes.empty() || broke);
  }
}

}  // namespace
