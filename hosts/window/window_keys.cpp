#include "hosts/window/window_keys.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <string_view>

#include "machine/pc_keys.h"

namespace hosts {

using machine::PcKey;

namespace {

struct Named {
  SDL_Keycode sym;
  PcKey key;
};
constexpr Named named_keys[] = {
    {SDLK_RETURN, PcKey::enter},   {SDLK_KP_ENTER, PcKey::enter},
    {SDLK_ESCAPE, PcKey::escape},  {SDLK_BACKSPACE, PcKey::backspace},
    {SDLK_TAB, PcKey::tab},        {SDLK_PAUSE, PcKey::pause},
    {SDLK_F1, PcKey::f1},          {SDLK_F2, PcKey::f2},
    {SDLK_F3, PcKey::f3},          {SDLK_F4, PcKey::f4},
    {SDLK_F5, PcKey::f5},          {SDLK_F6, PcKey::f6},
    {SDLK_F7, PcKey::f7},          {SDLK_F8, PcKey::f8},
    {SDLK_F9, PcKey::f9},          {SDLK_F10, PcKey::f10},
    {SDLK_F11, PcKey::f11},        {SDLK_F12, PcKey::f12},
    {SDLK_UP, PcKey::up},          {SDLK_DOWN, PcKey::down},
    {SDLK_LEFT, PcKey::left},      {SDLK_RIGHT, PcKey::right},
    {SDLK_HOME, PcKey::home},      {SDLK_END, PcKey::end},
    {SDLK_PAGEUP, PcKey::page_up}, {SDLK_PAGEDOWN, PcKey::page_down},
    {SDLK_INSERT, PcKey::insert},  {SDLK_DELETE, PcKey::del},
};

// The keypad with Num Lock off: the same keys as the grey block beside it. With Num
// Lock on its digits arrive as text.
constexpr Named keypad_keys[] = {
    {SDLK_KP_7, PcKey::home},     {SDLK_KP_8, PcKey::up},        {SDLK_KP_9, PcKey::page_up},
    {SDLK_KP_4, PcKey::left},     {SDLK_KP_6, PcKey::right},     {SDLK_KP_1, PcKey::end},
    {SDLK_KP_2, PcKey::down},     {SDLK_KP_3, PcKey::page_down}, {SDLK_KP_0, PcKey::insert},
    {SDLK_KP_PERIOD, PcKey::del},
};

// The keys from SDL_SCANCODE_MINUS to SDL_SCANCODE_SLASH on a US keyboard, the ISO key
// beside Enter (SDL's non-US hash) being the PC's backslash key.
constexpr std::u32string_view punctuation_keys = U"-=[]\\\\;'`,./";

// The character a printable key combines with Ctrl and Alt: its unshifted character in
// the layout, as a terminal sees it; on a layout whose letters are not ASCII (Cyrillic,
// Greek), that of the same key on a US keyboard, as the BIOS knows keys by their place.
std::optional<char32_t> place_character(const SDL_Keysym& key) {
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

// The key as the PC's keyboard has it, its character left to the text event.
machine::KeyPress pc_key(const SDL_Keysym& key) {
  machine::KeyPress press;
  for (const Named& n : named_keys) {
    if (n.sym == key.sym) press.key = n.key;
  }
  if (!(key.mod & KMOD_NUM)) {
    for (const Named& k : keypad_keys) {
      if (k.sym == key.sym) press.key = k.key;
    }
  }
  press.place = place_character(key);
  press.ctrl = key.mod & KMOD_CTRL;
  // The left Alt is the PC's Alt; the right one may be AltGr, whose character is text.
  press.alt = (key.mod & KMOD_LALT) && !(key.mod & (KMOD_RALT | KMOD_MODE));
  press.shift = key.mod & KMOD_SHIFT;
  return press;
}

// The keys without a character by xkb's keysyms, the keypad's with Num Lock off among
// them; Ctrl+Pause is Break.
struct NamedKeysym {
  uint32_t keysym;
  PcKey key;
};
constexpr NamedKeysym named_keysyms[] = {
    {XKB_KEY_Return, PcKey::enter},
    {XKB_KEY_KP_Enter, PcKey::enter},
    {XKB_KEY_Escape, PcKey::escape},
    {XKB_KEY_BackSpace, PcKey::backspace},
    {XKB_KEY_Tab, PcKey::tab},
    {XKB_KEY_ISO_Left_Tab, PcKey::tab},
    {XKB_KEY_Pause, PcKey::pause},
    {XKB_KEY_Break, PcKey::pause},
    {XKB_KEY_F1, PcKey::f1},
    {XKB_KEY_F2, PcKey::f2},
    {XKB_KEY_F3, PcKey::f3},
    {XKB_KEY_F4, PcKey::f4},
    {XKB_KEY_F5, PcKey::f5},
    {XKB_KEY_F6, PcKey::f6},
    {XKB_KEY_F7, PcKey::f7},
    {XKB_KEY_F8, PcKey::f8},
    {XKB_KEY_F9, PcKey::f9},
    {XKB_KEY_F10, PcKey::f10},
    {XKB_KEY_F11, PcKey::f11},
    {XKB_KEY_F12, PcKey::f12},
    {XKB_KEY_Up, PcKey::up},
    {XKB_KEY_Down, PcKey::down},
    {XKB_KEY_Left, PcKey::left},
    {XKB_KEY_Right, PcKey::right},
    {XKB_KEY_Home, PcKey::home},
    {XKB_KEY_End, PcKey::end},
    {XKB_KEY_Prior, PcKey::page_up},
    {XKB_KEY_Next, PcKey::page_down},
    {XKB_KEY_Insert, PcKey::insert},
    {XKB_KEY_Delete, PcKey::del},
    {XKB_KEY_KP_Up, PcKey::up},
    {XKB_KEY_KP_Down, PcKey::down},
    {XKB_KEY_KP_Left, PcKey::left},
    {XKB_KEY_KP_Right, PcKey::right},
    {XKB_KEY_KP_Home, PcKey::home},
    {XKB_KEY_KP_End, PcKey::end},
    {XKB_KEY_KP_Prior, PcKey::page_up},
    {XKB_KEY_KP_Next, PcKey::page_down},
    {XKB_KEY_KP_Insert, PcKey::insert},
    {XKB_KEY_KP_Delete, PcKey::del},
};

// The key as the PC's keyboard has it, its character with it.
machine::KeyPress pc_key(const XkbKey& key) {
  machine::KeyPress press;
  for (const NamedKeysym& n : named_keysyms) {
    if (n.keysym == key.keysym) press.key = n.key;
  }
  // The first level's character where it is ASCII, else the US keyboard's at the key's
  // place, as for SDL's keys.
  if (key.unshifted && *key.unshifted < 0x7F) {
    press.place = key.unshifted;
  } else {
    press.place = machine::scan_code_character(key.key);
  }
  press.character = key.character;
  press.ctrl = key.ctrl;
  press.alt = key.alt && !key.alt_graph;
  press.shift = key.shift;
  return press;
}

bool is_enter(uint32_t keysym) { return keysym == XKB_KEY_Return || keysym == XKB_KEY_KP_Enter; }

}  // namespace

bool WindowKeys::toggles_full_screen(const SDL_Keysym& key) {
  return (key.mod & KMOD_ALT) && (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER);
}

bool WindowKeys::toggles_full_screen(const XkbKey& key) { return key.alt && is_enter(key.keysym); }

void WindowKeys::key(const SDL_Keysym& key, machine::Console& console) {
  machine::KeyPress press = pc_key(key);
  // Only a key with a character has a text event after it to take.
  text_taken_ = machine::press_key(press, console) && press.place;
}

void WindowKeys::text(std::string_view utf8, machine::Console& console) {
  if (text_taken_) {
    text_taken_ = false;
    return;
  }
  for (size_t i = 0; i < utf8.size();) {
    machine::push_character(machine::utf8_character(utf8, i), console);
  }
}

void WindowKeys::wayland(const std::vector<XkbKey>& keys, const std::vector<std::string>& texts,
                         machine::Console& console) {
  bool typed = false;  // a key gave a character, whose text SDL may also have sent
  for (const XkbKey& key : keys) {
    if (toggles_full_screen(key)) continue;
    machine::press_key(pc_key(key), console);
    typed = typed || key.character;
  }
  if (typed) return;
  for (const std::string& t : texts) {
    for (size_t i = 0; i < t.size();) {
      machine::push_character(machine::utf8_character(t, i), console);
    }
  }
}

}  // namespace hosts
