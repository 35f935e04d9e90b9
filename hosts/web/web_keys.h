// What a key pressed in the page puts into the DOS console: the bytes the BIOS keyboard
// handler would queue for it, read back through DOS.
//
// A browser names a key twice: by its code, the key's place on the keyboard whatever
// the layout (KeyA, Digit2, BracketLeft), and by its key, the character the layout made
// of it (Shift, AltGr and dead keys applied) or the name of a key that has none (Enter,
// F1, ArrowUp). The character goes into the console in code page 437, the PC's
// character set; a character the code page lacks gives the stand-in byte (pc_keys.h).
// Ctrl and the PC's Alt
// combine with the place, as the PC's keyboard does: Ctrl with a letter or [ \ ] 6 -
// gives 1 to 31, Ctrl+2 a 0 and 3, Alt with a letter, digit or punctuation key a 0 and
// the BIOS's Alt scan code. AltGr leaves its character to the key. The keys without a
// character give 13 (Enter), 27 (Esc), 8 (Backspace), 9 (Tab), or a 0 and their scan
// code. Ctrl+C and Ctrl+Break are no bytes but the console break. A lone modifier, a
// dead key and a key the PC lacks give nothing.
#pragma once

#include <string_view>

#include "machine/console.h"

namespace hosts {

struct WebKey {
  std::string_view key;   // KeyboardEvent.key
  std::string_view code;  // KeyboardEvent.code
  bool ctrl = false, alt = false, shift = false;
  bool alt_graph = false;  // getModifierState("AltGraph")
};

// Puts the key's bytes into the console; false if it gave none (the browser may have it).
bool web_key(const WebKey& key, machine::Console& console);

}  // namespace hosts
