// What a key pressed in the window puts into the DOS console: the bytes the BIOS
// keyboard handler would queue for it (machine/pc_keys.h), read back through DOS.
//
// SDL reports a key with a character twice: a key event, then a text event with the
// character as the layout made it (Shift, AltGr and dead keys applied). The character
// comes from the text event; the key event gives what has no character of its own
// (Enter, Esc, Backspace, Tab, the function and grey keys, Ctrl and the left Alt with a
// key). A key with a character that gave bytes this way takes the text event after it,
// so no key arrives twice; AltGr (the right Alt) leaves its character to the text. A lone
// modifier gives nothing.
//
// Where no text event follows a key with a character before the events run out (SDL on
// Wayland sends none when the compositor offers a text-input protocol and no input
// method answers on it), the key's own character is used, once: its unshifted character
// as SDL names it, a letter in capitals with Shift or Caps Lock. The text event, where
// one comes, always wins.
//
// Text comes in UTF-8 and goes into the console in code page 437, the PC's character
// set; a character the code page lacks gives the stand-in byte (pc_keys.h).
#pragma once

#include <SDL.h>

#include <optional>
#include <string_view>

#include "machine/console.h"

namespace hosts {

class WindowKeys {
 public:
  void key(const SDL_Keysym& key, machine::Console& console);   // SDL_KEYDOWN
  void text(std::string_view utf8, machine::Console& console);  // SDL_TEXTINPUT
  // No events are left to take: a key still waiting for its text gives its character.
  void events_taken(machine::Console& console);

 private:
  bool text_taken_ = false;          // the last key gave its character's bytes: its text is no key
  std::optional<char32_t> untyped_;  // the last key's character, until its text comes
};

}  // namespace hosts
