// What a key pressed in the window puts into the DOS console: the bytes the BIOS
// keyboard handler would queue for it, read back through DOS.
//
// SDL reports a key with a character twice: a key event, then a text event with the
// character as the layout made it (Shift, AltGr and dead keys applied). The character
// comes from the text event alone; the key event gives only what has no character of
// its own: Enter 13, Esc 27, Backspace 8, Tab 9, Ctrl+letter 1 to 26, and the extended
// keys, a 0 then the key's scan code. A lone modifier gives nothing. Ctrl+C and
// Ctrl+Break are no bytes but the console break.
//
// Text comes in UTF-8 and goes into the console in code page 437, the PC's character
// set; a character the code page lacks gives nothing.
#pragma once

#include <SDL.h>

#include <string_view>

#include "display/console.h"

namespace display {

void console_key(const SDL_Keysym& key, Console& console);
void console_text(std::string_view utf8, Console& console);

}  // namespace display
