// What a key pressed in the window puts into the DOS console: the bytes the BIOS
// keyboard handler would queue for it (machine/pc_keys.h), read back through DOS.
//
// On X, SDL reports a key with a character twice: a key event, then a text event with
// the character as the layout made it (Shift, AltGr and dead keys applied). The
// character comes from the text event; the key event gives what has no character of its
// own (Enter, Esc, Backspace, Tab, the function and grey keys, Ctrl and the left Alt with
// a key). A key with a character that gave bytes this way takes the text event after it,
// so no key arrives twice; AltGr (the right Alt) leaves its character to the text. A lone
// modifier gives nothing.
//
// On Wayland the keys come from the host's own keyboard on the seat
// (wayland_keyboard.h) with their characters, as xkbcommon makes them with the
// compositor's keymap; SDL's text events are then only what an input method commits. A
// text in the same events as a key with a character is that key's, and is not taken
// again: each key once, never twice.
//
// Text comes in UTF-8 and goes into the console in code page 437, the PC's character
// set; a character the code page lacks gives the stand-in byte (pc_keys.h).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/console.h"

namespace hosts {

// A key pressed on a Wayland seat, as xkbcommon makes it with the seat's keymap.
struct XkbKey {
  uint32_t keysym = 0;                // with the modifiers held (Shift+Tab is ISO_Left_Tab)
  uint32_t key = 0;                   // the kernel's key code: the PC's scan code on the main block
  std::optional<char32_t> unshifted;  // the character of the key's first level
  std::optional<char32_t> character;  // the character it types, modifiers applied
  bool ctrl = false, alt = false, shift = false;
  bool alt_graph = false;  // ISO level 3 (AltGr)
};

class WindowKeys {
 public:
  void key(const SDL_Keysym& key, machine::Console& console);   // SDL_KEYDOWN on X
  void text(std::string_view utf8, machine::Console& console);  // SDL_TEXTINPUT on X
  // On Wayland: the keys the seat gave and the texts SDL gave, in one batch of events.
  void wayland(const std::vector<XkbKey>& keys, const std::vector<std::string>& texts,
               machine::Console& console);

  // Alt+Enter, which is no key for the program but the window's full-screen toggle.
  static bool toggles_full_screen(const SDL_Keysym& key);
  static bool toggles_full_screen(const XkbKey& key);

 private:
  bool text_taken_ = false;  // the last key gave its character's bytes: its text is no key
};

}  // namespace hosts
