#include "hosts/window/window_keys.h"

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
// Lock on its digits are characters.
struct Keypad {
  SDL_Keycode sym;
  PcKey key;
  char32_t character;
};
constexpr Keypad keypad_keys[] = {
    {SDLK_KP_7, PcKey::home, U'7'},        {SDLK_KP_8, PcKey::up, U'8'},
    {SDLK_KP_9, PcKey::page_up, U'9'},     {SDLK_KP_4, PcKey::left, U'4'},
    {SDLK_KP_5, PcKey::none, U'5'},        {SDLK_KP_6, PcKey::right, U'6'},
    {SDLK_KP_1, PcKey::end, U'1'},         {SDLK_KP_2, PcKey::down, U'2'},
    {SDLK_KP_3, PcKey::page_down, U'3'},   {SDLK_KP_0, PcKey::insert, U'0'},
    {SDLK_KP_PERIOD, PcKey::del, U'.'},    {SDLK_KP_DIVIDE, PcKey::none, U'/'},
    {SDLK_KP_MULTIPLY, PcKey::none, U'*'}, {SDLK_KP_MINUS, PcKey::none, U'-'},
    {SDLK_KP_PLUS, PcKey::none, U'+'},
};

bool is_keypad_digit(const Keypad& k) { return k.key != PcKey::none; }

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

// The key's own character as SDL names it, for a key whose text event does not come:
// a key code below SDL's scan-code range is the unshifted character of the key in the
// layout; Shift and Caps Lock make an ASCII letter a capital. Nothing for a control code.
std::optional<char32_t> own_character(const SDL_Keysym& key) {
  for (const Keypad& k : keypad_keys) {
    if (k.sym == key.sym) {
      if (is_keypad_digit(k) && !(key.mod & KMOD_NUM)) return std::nullopt;
      return k.character;
    }
  }
  if (key.sym < 0x20 || key.sym == 0x7F || (key.sym >= 0x80 && key.sym < 0xA0) ||
      key.sym >= SDLK_SCANCODE_MASK) {
    return std::nullopt;
  }
  auto c = char32_t(key.sym);
  bool capital = bool(key.mod & KMOD_SHIFT) != bool(key.mod & KMOD_CAPS);
  if (capital && c >= 'a' && c <= 'z') c -= 'a' - 'A';
  return c;
}

// The key as the PC's keyboard has it, its character left to the text event.
machine::KeyPress pc_key(const SDL_Keysym& key) {
  machine::KeyPress press;
  for (const Named& n : named_keys) {
    if (n.sym == key.sym) press.key = n.key;
  }
  if (!(key.mod & KMOD_NUM)) {
    for (const Keypad& k : keypad_keys) {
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

}  // namespace

void WindowKeys::key(const SDL_Keysym& key, machine::Console& console) {
  events_taken(console);  // the key before had no text event after it
  machine::KeyPress press = pc_key(key);
  bool gave = machine::press_key(press, console);
  // Only a key with a character has a text event after it to take.
  text_taken_ = gave && press.place;
  if (!gave) untyped_ = own_character(key);
}

void WindowKeys::text(std::string_view utf8, machine::Console& console) {
  untyped_.reset();
  if (text_taken_) {
    text_taken_ = false;
    return;
  }
  for (size_t i = 0; i < utf8.size();) {
    machine::push_character(machine::utf8_character(utf8, i), console);
  }
}

void WindowKeys::events_taken(machine::Console& console) {
  if (untyped_) machine::push_character(*untyped_, console);
  untyped_.reset();
}

}  // namespace hosts
