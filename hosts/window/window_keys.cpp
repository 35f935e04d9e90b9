#include "hosts/window/window_keys.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include "machine/pc_keys.h"

namespace hosts {

using machine::alt_scan_code;
using machine::ctrl_character;
using machine::function_key;
using machine::push_character;
namespace scan_code = machine::scan_code;

namespace {

struct Extended {
  SDL_Keycode sym;
  uint8_t scan_code;
};
constexpr Extended extended_keys[] = {
    {SDLK_UP, scan_code::up},          {SDLK_DOWN, scan_code::down},
    {SDLK_LEFT, scan_code::left},      {SDLK_RIGHT, scan_code::right},
    {SDLK_HOME, scan_code::home},      {SDLK_END, scan_code::end},
    {SDLK_PAGEUP, scan_code::page_up}, {SDLK_PAGEDOWN, scan_code::page_down},
    {SDLK_INSERT, scan_code::insert},  {SDLK_DELETE, scan_code::del},
};

// The keypad with Num Lock off: the same keys as the grey block beside it. With Num
// Lock on its digits arrive as text.
constexpr Extended keypad_keys[] = {
    {SDLK_KP_7, scan_code::home},    {SDLK_KP_8, scan_code::up},
    {SDLK_KP_9, scan_code::page_up}, {SDLK_KP_4, scan_code::left},
    {SDLK_KP_6, scan_code::right},   {SDLK_KP_1, scan_code::end},
    {SDLK_KP_2, scan_code::down},    {SDLK_KP_3, scan_code::page_down},
    {SDLK_KP_0, scan_code::insert},  {SDLK_KP_PERIOD, scan_code::del},
};

// The keys from SDL_SCANCODE_MINUS to SDL_SCANCODE_SLASH on a US keyboard, the ISO key
// beside Enter (SDL's non-US hash) being the PC's backslash key.
constexpr std::u32string_view punctuation_keys = U"-=[]\\\\;'`,./";

// The character a printable key combines with Ctrl and Alt: its unshifted character in
// the layout, as a terminal sees it; on a layout whose letters are not ASCII (Cyrillic,
// Greek), that of the same key on a US keyboard, as the BIOS knows keys by their place.
std::optional<char32_t> key_character(const SDL_Keysym& key) {
  if (key.sym >= 0x20 && key.sym < 0x7F) return char32_t(key.sym);
  SDL_Scancode s = key.scancode;
  if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) return char32_t('a' + (s - SDL_SCANCODE_A));
  if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9) return char32_t('1' + (s - SDL_SCANCODE_1));
  if (s == SDL_SCANCODE_0) return U'0';
  if (s >= SDL_SCANCODE_MINUS && s <= SDL_SCANCODE_SLASH) {
    return punctuation_keys[s - SDL_SCANCODE_MINUS];
  }
  return std::nullopt;
}

}  // namespace

bool WindowKeys::key_gave_bytes(const SDL_Keysym& key, machine::Console& console) {
  bool ctrl = key.mod & KMOD_CTRL;
  // The left Alt is the PC's Alt; the right one may be AltGr, whose character is text.
  bool alt = (key.mod & KMOD_LALT) && !(key.mod & (KMOD_RALT | KMOD_MODE));
  std::optional<char32_t> c = key_character(key);
  if (ctrl) {
    if (c == U'c' || key.sym == SDLK_PAUSE) {
      console.request_break();
      return true;
    }
    if (c == U'2') {
      console.push_extended(scan_code::ctrl_at);
      return true;
    }
    if (std::optional<uint8_t> b = c ? ctrl_character(*c) : std::nullopt) {
      console.push(*b);
      return true;
    }
  } else if (alt) {
    if (std::optional<uint8_t> scan = c ? alt_scan_code(*c) : std::nullopt) {
      console.push_extended(*scan);
      return true;
    }
  }
  switch (key.sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: console.push(13); return true;
    case SDLK_ESCAPE: console.push(27); return true;
    case SDLK_BACKSPACE: console.push(8); return true;
    case SDLK_TAB:
      // Shift+Tab is the back tab, an extended key.
      if (key.mod & KMOD_SHIFT) {
        console.push_extended(scan_code::back_tab);
      } else {
        console.push(9);
      }
      return true;
    default: break;
  }
  if (key.sym >= SDLK_F1 && key.sym <= SDLK_F12) {
    console.push_extended(function_key(1 + (key.sym - SDLK_F1)));
    return true;
  }
  for (const Extended& e : extended_keys) {
    if (e.sym == key.sym) {
      console.push_extended(e.scan_code);
      return true;
    }
  }
  if (!(key.mod & KMOD_NUM)) {
    for (const Extended& k : keypad_keys) {
      if (k.sym == key.sym) {
        console.push_extended(k.scan_code);
        return true;
      }
    }
  }
  return false;
}

void WindowKeys::key(const SDL_Keysym& key, machine::Console& console) {
  // Only a key with a character has a text event after it to take.
  text_taken_ = key_gave_bytes(key, console) && key_character(key);
}

void WindowKeys::text(std::string_view utf8, machine::Console& console) {
  if (text_taken_) {
    text_taken_ = false;
    return;
  }
  for (size_t i = 0; i < utf8.size();) push_character(machine::utf8_character(utf8, i), console);
}

}  // namespace hosts
