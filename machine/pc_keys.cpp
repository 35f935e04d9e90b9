#include "machine/pc_keys.h"

#include <array>
#include <iterator>
#include <string_view>

namespace machine {

namespace {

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

// The character keys of the keyboard, unshifted, by scan code: each row from its left,
// from the digits down.
struct Row {
  uint8_t first_scan_code;
  std::u32string_view keys;
};
constexpr Row rows[] = {
    {2, U"1234567890-="},
    {16, U"qwertyuiop[]"},
    {30, U"asdfghjkl;'`"},
    {43, U"\\zxcvbnm,./"},
};

// The scan codes of the grey keys, from PcKey::up on.
constexpr uint8_t grey_keys[] = {
    scan_code::up,  scan_code::down,    scan_code::left,      scan_code::right,  scan_code::home,
    scan_code::end, scan_code::page_up, scan_code::page_down, scan_code::insert, scan_code::del,
};
static_assert(std::size(grey_keys) == size_t(PcKey::del) - size_t(PcKey::up) + 1);

// The bytes of a key without a character, false for none.
bool push_named(const KeyPress& press, Console& console) {
  switch (press.key) {
    case PcKey::none:
    case PcKey::pause: return false;
    case PcKey::enter: console.push(13); return true;
    case PcKey::escape: console.push(27); return true;
    case PcKey::backspace: console.push(8); return true;
    case PcKey::tab:
      // Shift+Tab is the back tab, an extended key.
      if (press.shift) {
        console.push_extended(scan_code::back_tab);
      } else {
        console.push(9);
      }
      return true;
    default: break;
  }
  if (press.key >= PcKey::f1 && press.key <= PcKey::f12) {
    console.push_extended(function_key(1 + (int(press.key) - int(PcKey::f1))));
  } else {
    console.push_extended(grey_keys[int(press.key) - int(PcKey::up)]);
  }
  return true;
}

}  // namespace

bool press_key(const KeyPress& press, Console& console) {
  const std::optional<char32_t>& c = press.place;
  if (press.ctrl) {
    if (c == U'c' || press.key == PcKey::pause) {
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
  } else if (press.alt) {
    if (std::optional<uint8_t> scan = c ? alt_scan_code(*c) : std::nullopt) {
      console.push_extended(*scan);
      return true;
    }
  }
  if (push_named(press, console)) return true;
  if (!press.character) return false;
  push_character(*press.character, console);
  return true;
}

std::optional<uint8_t> alt_scan_code(char32_t c) {
  if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
  for (const Row& row : rows) {
    size_t i = row.keys.find(c);
    if (i == row.keys.npos) continue;
    auto scan = uint8_t(row.first_scan_code + i);
    // With Alt the digit row gives 118 more (Alt+1 120 to Alt+= 131), clear of every
    // key's own code; the other keys give their own.
    return scan <= 13 ? uint8_t(scan + 118) : scan;
  }
  return std::nullopt;
}

std::optional<char32_t> scan_code_character(uint32_t scan) {
  for (const Row& row : rows) {
    if (scan >= row.first_scan_code && scan < row.first_scan_code + row.keys.size()) {
      return row.keys[scan - row.first_scan_code];
    }
  }
  return std::nullopt;
}

std::optional<uint8_t> ctrl_character(char32_t c) {
  if (c >= 'a' && c <= 'z') return uint8_t(c - 'a' + 1);
  if (c >= 'A' && c <= 'Z') return uint8_t(c - 'A' + 1);
  // The control codes after Ctrl+Z, on the keys of the characters 40h above them
  // ([ \ ]) or, for ^ and _, of their unshifted keys 6 and -.
  switch (c) {
    case '[': return uint8_t(27);
    case '\\': return uint8_t(28);
    case ']': return uint8_t(29);
    case '6': return uint8_t(30);
    case '-': return uint8_t(31);
    default: return std::nullopt;
  }
}

std::optional<uint8_t> cp437_byte(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return uint8_t(c);
  for (size_t i = 0; i < cp437_high.size(); i++) {
    if (cp437_high[i] == c) return uint8_t(0x80 + i);
  }
  return std::nullopt;
}

void push_character(char32_t c, Console& console) {
  console.push(cp437_byte(c).value_or(stand_in));
}

char32_t utf8_character(std::string_view text, size_t& i) {
  auto lead = uint8_t(text[i++]);
  int more = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
  char32_t c = more == 0 ? lead : lead & (0x3F >> more);
  for (int k = 0; k < more && i < text.size(); k++, i++) c = (c << 6) | (uint8_t(text[i]) & 0x3F);
  return c;
}

}  // namespace machine
