#include "display/host/term_keys.h"

#include <cstdint>

namespace display {

namespace {

constexpr char esc = 0x1B;

// Code page 437, bytes 128 to 255, as Unicode code points.
constexpr uint16_t cp437_high[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// BIOS scan codes of the letter keys a to z, given after the 0 for Alt+letter.
constexpr uint8_t alt_letter[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// Scan codes of the extended keys.
constexpr uint8_t up = 72, down = 80, right = 77, left = 75, home = 71, end = 79,
                  page_up = 73, page_down = 81, insert = 82, del = 83, f1 = 59, f6 = 64,
                  f11 = 133, f12 = 134, back_tab = 15;

// The key of a CSI or SS3 sequence with final byte `last` and first parameter `n`
// (0 when absent); 0 for a key the PC has no code for. Modifiers (the second
// parameter) are not told apart: Ctrl+Up is Up.
uint8_t sequence_key(char last, int n) {
  switch (last) {
    case 'A': return up;
    case 'B': return down;
    case 'C': return right;
    case 'D': return left;
    case 'H': return home;
    case 'F': return end;
    case 'Z': return back_tab;
    case 'P': case 'Q': case 'R': case 'S': return uint8_t(f1 + (last - 'P'));
    case '~':
      switch (n) {
        case 1: case 7: return home;
        case 2: return insert;
        case 3: return del;
        case 4: case 8: return end;
        case 5: return page_up;
        case 6: return page_down;
        case 23: return f11;
        case 24: return f12;
        default:
          if (n >= 11 && n <= 15) return uint8_t(f1 + (n - 11));
          if (n >= 17 && n <= 21) return uint8_t(f6 + (n - 17));
          return 0;
      }
    default: return 0;
  }
}

void push_key(Console& console, uint8_t scan) {
  if (scan != 0) console.push_extended(scan);
}

// A byte that is a key by itself.
void plain_byte(uint8_t b, Console& console) {
  if (b == 3) {
    console.request_break();
  } else if (b == 0) {
    console.push_extended(3);  // Ctrl+@ (Ctrl+Space) is 0, 3 on a PC
  } else if (b == 0x7F) {
    console.push(8);  // a terminal's Backspace
  } else if (b < 0x80) {
    console.push(b);
  } else {
    console.push('?');  // not a character
  }
}

// Decodes one key at the start of `s` (not empty) and returns the bytes it took, or 0
// when `s` ends inside it and more may come. With `no_more`, nothing more will come: a
// cut-off sequence gives its first byte as a key of its own.
size_t decode_one(std::string_view s, bool no_more, Console& console) {
  uint8_t b = uint8_t(s[0]);
  size_t n = s.size();
  if (b == esc) {
    if (n == 1) {
      console.push(27);  // a lone Esc is the Esc key, now
      return 1;
    }
    // Cut off inside a sequence: wait for the rest, or, with nothing more to come, Esc.
    auto cut_off = [&]() -> size_t {
      if (!no_more) return 0;
      console.push(27);
      return 1;
    };
    char second = s[1];
    if (second == '[') {
      if (n >= 3 && s[2] == '[') {  // the Linux console's F1 to F5: ESC [ [ A to E
        if (n == 3) return cut_off();
        if (s[3] >= 'A' && s[3] <= 'E') push_key(console, uint8_t(f1 + (s[3] - 'A')));
        return 4;
      }
      size_t i = 2;
      int first = 0;
      bool in_first = true;
      while (i < n && s[i] >= 0x30 && s[i] <= 0x3F) {
        if (s[i] >= '0' && s[i] <= '9' && in_first && first < 1000) {
          first = first * 10 + (s[i] - '0');
        } else {
          in_first = false;
        }
        i++;
      }
      while (i < n && s[i] >= 0x20 && s[i] <= 0x2F) i++;
      if (i == n) return cut_off();
      if (s[i] < 0x40 || s[i] > 0x7E) return i;  // broken off: dropped
      push_key(console, sequence_key(s[i], first));
      return i + 1;
    }
    if (second == 'O') {
      if (n == 2) return cut_off();
      if (s[2] == 'M') {
        console.push(13);  // Enter on the keypad
      } else {
        push_key(console, sequence_key(s[2], 0));
      }
      return 3;
    }
    if (second >= 'a' && second <= 'z') {
      console.push_extended(alt_letter[second - 'a']);
      return 2;
    }
    if (second >= 'A' && second <= 'Z') {
      console.push_extended(alt_letter[second - 'A']);
      return 2;
    }
    if (second >= '1' && second <= '9') {
      console.push_extended(uint8_t(120 + (second - '1')));  // Alt+1 is 120 ... Alt+9 128
      return 2;
    }
    if (second == '0') {
      console.push_extended(129);
      return 2;
    }
    console.push(27);  // Esc, then whatever followed as a key of its own
    return 1;
  }
  if (b < 0x80) {
    plain_byte(b, console);
    return 1;
  }
  // UTF-8: the character's byte in code page 437, '?' for one the PC cannot type.
  size_t len = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
  if (len == 0) {
    plain_byte(b, console);
    return 1;
  }
  uint32_t cp = b & (0x7F >> len);
  for (size_t i = 1; i < len; i++) {
    if (i == n && !no_more) return 0;
    if (i == n || (uint8_t(s[i]) & 0xC0) != 0x80) {
      plain_byte(b, console);
      return 1;
    }
    cp = (cp << 6) | (uint8_t(s[i]) & 0x3F);
  }
  uint8_t out = '?';
  for (int i = 0; i < 128; i++) {
    if (cp437_high[i] == cp) out = uint8_t(128 + i);
  }
  console.push(out);
  return len;
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes, Console& console) {
  held_.append(bytes);
  size_t i = 0;
  while (i < held_.size()) {
    size_t used = decode_one(std::string_view(held_).substr(i), false, console);
    if (used == 0) break;
    i += used;
  }
  held_.erase(0, i);
}

void KeyDecoder::flush(Console& console) {
  std::string_view s = held_;
  while (!s.empty()) s.remove_prefix(decode_one(s, true, console));
  held_.clear();
}

}  // namespace display
