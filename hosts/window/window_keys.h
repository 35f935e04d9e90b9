// What a key pressed in the window puts into the DOS console: the bytes the BIOS
// keyboard handler would queue for it, read back through DOS.
//
// SDL reports a key with a character twice: a key event, then a text event with the
// character as the layout made it (Shift, AltGr and dead keys applied). The character
// comes from the text event; the key event gives what has no character of its own:
// Enter 13, Esc 27, Backspace 8, Tab 9, Ctrl with a letter or [ \ ] 6 - (1 to 31),
// Ctrl+2 0 and 3, the extended keys as a 0 then the key's scan code, and the left Alt
// with a letter, digit or punctuation key as a 0 then the BIOS's Alt scan code. A key with a
// character that gave bytes this way takes the text event after it, so no key arrives twice; AltGr
// (the right Alt) leaves its character to the text. A lone modifier gives nothing. Ctrl+C and
// Ctrl+Break are no bytes but the console break.
//
// Ctrl and Alt combine with the key's unshifted character in the layout or, where that is
// not ASCII (a Cyrillic or Greek layout), with the key in the same place on a US
// keyboard, as the BIOS goes by scan codes: Ctrl+C is the break on every layout.
//
// Text comes in UTF-8 and goes into the console in code page 437, the PC's character
// set; a character the code page lacks gives the stand-in byte (pc_keys.h).
#pragma once

#include <SDL.h>

#include <string_view>

#include "machine/console.h"

namespace hosts {

class WindowKeys {
 public:
  void key(const SDL_Keysym& key, machine::Console& console);   // SDL_KEYDOWN
  void text(std::string_view utf8, machine::Console& console);  // SDL_TEXTINPUT

 private:
  bool key_gave_bytes(const SDL_Keysym& key, machine::Console& console);

  bool text_taken_ = false;  // the last key gave its character's bytes: its text is no key
};

}  // namespace hosts
