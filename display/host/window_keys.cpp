/*
 * Turns SDL key and text events into the bytes a DOS program reads from the console. console_key
 * tries its cases in order: the console break, the control letters, the keys with one fixed byte,
 * then the two scan code tables; a key that matches none is dropped. console_text decodes UTF-8
 * and hands each code point to push_character, which looks up its code page 437 byte. The two
 * entry points share nothing but the Console they push into.
 */
#include "display/host/window_keys.h"

#include <array>
#include <cstdint>

namespace display {

namespace {

// Scan codes of the extended keys, as the BIOS reports them with a 0 character.
struct Extended {
  SDL_Keycode sym;
  uint8_t scan_code;
};
constexpr Extended extended_keys[] = {
    {SDLK_UP, 72},     {SDLK_DOWN, 80},   {SDLK_LEFT, 75},     {SDLK_RIGHT, 77},
    {SDLK_HOME, 71},   {SDLK_END, 79},    {SDLK_PAGEUP, 73},   {SDLK_PAGEDOWN, 81},
    {SDLK_INSERT, 82}, {SDLK_DELETE, 83}, {SDLK_F1, 59},       {SDLK_F2, 60},
    {SDLK_F3, 61},     {SDLK_F4, 62},     {SDLK_F5, 63},       {SDLK_F6, 64},
    {SDLK_F7, 65},     {SDLK_F8, 66},     {SDLK_F9, 67},       {SDLK_F10, 68},
    {SDLK_F11, 133},   {SDLK_F12, 134},
};

// The keypad with Num Lock off: the same keys as the grey block beside it. With Num
// Lock on its digits arrive as text.
struct Keypad {
  SDL_Keycode sym;
  uint8_t scan_code;
};
constexpr Keypad keypad_keys[] = {
    {SDLK_KP_7, 71}, {SDLK_KP_8, 72}, {SDLK_KP_9, 73}, {SDLK_KP_4, 75},
    {SDLK_KP_6, 77}, {SDLK_KP_1, 79}, {SDLK_KP_2, 80}, {SDLK_KP_3, 81},
    {SDLK_KP_0, 82}, {SDLK_KP_PERIOD, 83},
};

// Code page 437 from 80h to FFh, as Unicode code points. Below 80h it is ASCII.
constexpr std::array<char32_t, 128> cp437_high = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80h
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90h
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  //
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0h
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0h
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0h
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0h
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0h
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  //
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0h
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  //
};

// The table is searched by value and the position found gives the byte: 00E9h stands at index 2
// and goes in as 82h. Control characters and 7Fh fail the first test and are not in the table, so
// they push nothing.
void push_character(char32_t c, Console& console) {
  if (c >= 0x20 && c < 0x7F) {
    console.push(uint8_t(c));
    return;
  }
  for (size_t i = 0; i < cp437_high.size(); i++) {
    if (cp437_high[i] == c) {
      console.push(uint8_t(0x80 + i));
      return;
    }
  }
}

}  // namespace

void console_key(const SDL_Keysym& key, Console& console) {
  bool ctrl = key.mod & KMOD_CTRL;
  // This test has to come before the one for letters, which would otherwise queue Ctrl+C as byte
  // 3.
  if (ctrl && (key.sym == SDLK_c || key.sym == SDLK_PAUSE)) {
    console.request_break();
    return;
  }
  if (ctrl && key.sym >= SDLK_a && key.sym <= SDLK_z) {
    console.push(uint8_t(key.sym - SDLK_a + 1));
    return;
  }
  switch (key.sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      console.push(13);
      return;
    case SDLK_ESCAPE:
      console.push(27);
      return;
    case SDLK_BACKSPACE:
      console.push(8);
      return;
    case SDLK_TAB:
      // Shift+Tab is the back tab, an extended key.
      if (key.mod & KMOD_SHIFT) {
        console.push_extended(15);
      } else {
        console.push(9);
      }
      return;
    default:
      break;
  }
  for (const Extended& e : extended_keys) {
    if (e.sym == key.sym) {
      console.push_extended(e.scan_code);
      return;
    }
  }
  // With Num Lock on the keypad is left to the text event; a scan code here as well would enter
  // the key twice. The keypad's Enter was dealt with above, whatever Num Lock says.
  if (!(key.mod & KMOD_NUM)) {
    for (const Keypad& k : keypad_keys) {
      if (k.sym == key.sym) {
        console.push_extended(k.scan_code);
        return;
      }
    }
  }
}

void console_text(std::string_view utf8, Console& console) {
  size_t i = 0;
  while (i < utf8.size()) {
    auto lead = uint8_t(utf8[i]);
    // The lead byte tells how many bytes follow and how many of its own bits count. For C3h A9h,
    // `more` is 1 and the mask 1Fh, leaving 3; the next byte adds 29h, and (3 << 6) | 29h is E9h.
    int more = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
    char32_t c = more == 0 ? lead : lead & (0x3F >> more);
    i++;
    // The test on `i` keeps a sequence cut off by the end of the text from reading past it.
    for (int k = 0; k < more && i < utf8.size(); k++, i++) c = (c << 6) | (uint8_t(utf8[i]) & 0x3F);
    push_character(c, console);
  }
}

}  // namespace display
