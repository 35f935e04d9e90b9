// The PC's keyboard as a DOS program reads it from the console.
//
// A key with a character gives that character's byte in code page 437, the PC's
// character set, or one stand-in byte for a character the code page lacks. A key
// without one gives a 0 and then its BIOS scan code: the number of the key on the
// keyboard, or, for a few keys and combinations (F11, F12, Alt with the digit row), a
// number of the BIOS's own. Every host turns its own key events into these same bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "machine/console.h"

namespace machine {

// Scan codes of the keys the console gives as 0 and a scan code.
namespace scan_code {
inline constexpr uint8_t ctrl_at = 3;    // Ctrl+@ (Ctrl+2): the character 0 itself
inline constexpr uint8_t back_tab = 15;  // Shift+Tab
inline constexpr uint8_t f1 = 59;        // F1 to F10 are 59 to 68
inline constexpr uint8_t home = 71, up = 72, page_up = 73, left = 75, right = 77, end = 79,
                         down = 80, page_down = 81, insert = 82, del = 83;
inline constexpr uint8_t f11 = 133, f12 = 134;
}  // namespace scan_code

// The scan code of function key F`n`, n from 1 to 12.
constexpr uint8_t function_key(int n) {
  return uint8_t(n <= 10 ? scan_code::f1 + (n - 1) : scan_code::f11 + (n - 11));
}

// The scan code the BIOS gives, after a 0, for Alt held with the key whose unshifted
// character is `c` (a letter of either case): a letter or punctuation key gives its own
// scan code, the digit row 120 (Alt+1) to 131 (Alt+=). Nothing for another key (Alt+Space
// is a space).
std::optional<uint8_t> alt_scan_code(char32_t c);

// The unshifted character of the key with scan code `scan` on a US keyboard (the
// letters, digits and punctuation), or nothing for another key.
std::optional<char32_t> scan_code_character(uint32_t scan);

// The byte the BIOS gives for Ctrl held with the key of `c`, a letter of either case
// (Ctrl+A 1 to Ctrl+Z 26) or one of [ \ ] 6 - (27 to 31). Nothing for another key.
std::optional<uint8_t> ctrl_character(char32_t c);

// The keys of the PC's keyboard that have no character of their own.
enum class PcKey : uint8_t {
  none,  // a key with a character, or one the PC lacks
  enter,
  escape,
  backspace,
  tab,
  pause,  // with Ctrl, Break
  f1,
  f2,
  f3,
  f4,
  f5,
  f6,
  f7,
  f8,
  f9,
  f10,
  f11,
  f12,
  up,
  down,
  left,
  right,
  home,
  end,
  page_up,
  page_down,
  insert,
  del,
};

// One key pressed, as the PC's keyboard sees it. Each host fills it from its own key
// event: its names for the keys without a character, the key's place, the character
// and the modifiers.
struct KeyPress {
  PcKey key = PcKey::none;
  // The key's unshifted character, which Ctrl and Alt combine with: the layout's where
  // it is ASCII, else that of the key in the same place on a US keyboard, as the BIOS
  // knows keys by their place (Ctrl+C is the break on every layout).
  std::optional<char32_t> place;
  // The character the layout made of the key (Shift, AltGr and dead keys applied), where
  // the host has it with the key; a host that takes characters from events of their own
  // leaves it out.
  std::optional<char32_t> character;
  bool ctrl = false;
  bool alt = false;  // the PC's Alt: the left one, never AltGr
  bool shift = false;
};

// Puts the bytes the BIOS would queue for `press` into the console: Ctrl+C and
// Ctrl+Break are the console break; Ctrl with a letter or [ \ ] 6 - gives 1 to 31,
// Ctrl+2 a 0 and 3; Alt with a letter, digit or punctuation key a 0 and its Alt scan
// code; Enter 13, Esc 27, Backspace 8, Tab 9 (Shift+Tab the back tab); F1 to F12 and
// the grey keys a 0 and their scan code; else the character in code page 437. False if
// it gave nothing (a lone modifier, a key the PC lacks, a key whose character comes
// later).
bool press_key(const KeyPress& press, Console& console);

// The byte of character `c` in code page 437: printable ASCII is itself, the upper half
// holds accented letters, currency, box drawing, Greek and mathematical signs. Nothing
// for a character the code page lacks, and for a control code (a key, not a character).
std::optional<uint8_t> cp437_byte(char32_t c);

// What a character that code page 437 lacks gives: '?', as a conversion to a code page
// writes a character it cannot show. One byte, like any other typed character.
inline constexpr uint8_t stand_in = '?';

// A typed character into the console as the PC queues it: its code page 437 byte, or
// the stand-in for a character the code page lacks (Cyrillic, CJK, the euro sign ...).
void push_character(char32_t c, Console& console);

// The character that the UTF-8 `text` (as a host's keyboard events give it) holds at
// byte `i`, and `i` moved past it.
char32_t utf8_character(std::string_view text, size_t& i);

}  // namespace machine
