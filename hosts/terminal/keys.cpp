#include "hosts/terminal/keys.h"

#include <algorithm>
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

constexpr char esc = 0x1B;

// A control sequence still going after this many bytes is none a terminal sends for a
// key: it is dropped rather than held without end.
constexpr size_t longest_sequence = 32;

// Where a bracketed paste begins and ends.
constexpr std::string_view paste_start = "\x1b[200~", paste_end = "\x1b[201~";

// The key of a CSI or SS3 sequence with final byte `last` and first parameter `n`
// (0 when absent); 0 for a key the PC has no code for. Modifiers (the second
// parameter) are not told apart: Ctrl+Up is Up.
uint8_t sequence_key(char last, int n) {
  using namespace scan_code;
  switch (last) {
    case 'A': return up;
    case 'B': return down;
    case 'C': return right;
    case 'D': return left;
    case 'H': return home;
    case 'F': return end;
    case 'Z': return back_tab;
    case 'P':
    case 'Q':
    case 'R':
    case 'S': return function_key(1 + (last - 'P'));
    case '~':
      switch (n) {
        case 1:
        case 7: return home;
        case 2: return insert;
        case 3: return del;
        case 4:
        case 8: return end;
        case 5: return page_up;
        case 6: return page_down;
        case 23: return f11;
        case 24: return f12;
        default:
          if (n >= 11 && n <= 15) return function_key(1 + (n - 11));
          if (n >= 17 && n <= 21) return function_key(6 + (n - 17));
          return 0;
      }
    default: return 0;
  }
}

void push_key(machine::Console& console, uint8_t scan) {
  if (scan != 0) console.push_extended(scan);
}

// A byte that is a key by itself.
void plain_byte(uint8_t b, machine::Console& console) {
  if (b == 3) {
    console.request_break();
  } else if (b == 0) {
    console.push_extended(scan_code::ctrl_at);  // NUL: Ctrl+@, sent for Ctrl+Space too
  } else if (b == 0x7F) {
    console.push(8);  // a terminal's Backspace
  } else if (b < 0x80) {
    console.push(b);
  } else {
    console.push(machine::stand_in);  // not a character
  }
}

// What comes after the bytes the decoder holds.
enum class After {
  sent,     // bytes the terminal has already sent
  nothing,  // nothing yet; more may come
  never,    // the rest never came
};

// Each decoder below takes one key at the start of `s` (not empty) and returns the bytes
// it took, or 0 when `s` ends inside it and more may come. When the rest never comes, a
// cut-off sequence gives its first byte as a key of its own.

// Cut off inside a sequence: wait for the rest, or, with nothing more to come, Esc.
size_t cut_off(After after, machine::Console& console) {
  if (after != After::never) return 0;
  console.push(27);
  return 1;
}

// A CSI sequence, `s` beginning ESC [.
size_t decode_csi(std::string_view s, After after, machine::Console& console) {
  size_t n = s.size();
  if (n >= 3 && s[2] == '[') {  // the Linux console's F1 to F5: ESC [ [ A to E
    if (n == 3) return cut_off(after, console);
    if (s[3] >= 'A' && s[3] <= 'E') push_key(console, function_key(1 + (s[3] - 'A')));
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
  if (i == n) return n >= longest_sequence ? n : cut_off(after, console);
  if (s[i] < 0x40 || s[i] > 0x7E) return i;  // broken off: dropped
  push_key(console, sequence_key(s[i], first));
  return i + 1;
}

// `s` beginning ESC: the Esc key, a CSI or SS3 sequence, or a key held with Alt.
size_t decode_escape(std::string_view s, After after, machine::Console& console) {
  size_t n = s.size();
  if (n == 1) {
    if (after == After::sent) return 0;  // the start of a sequence
    console.push(27);                    // a lone Esc is the Esc key, now
    return 1;
  }
  char second = s[1];
  if (second == '[') return decode_csi(s, after, console);
  if (second == 'O') {
    if (n == 2) return cut_off(after, console);
    if (s[2] == 'M') {
      console.push(13);  // Enter on the keypad
    } else {
      push_key(console, sequence_key(s[2], 0));
    }
    return 3;
  }
  if (std::optional<uint8_t> scan = alt_scan_code(uint8_t(second))) {
    console.push_extended(*scan);  // a key held with Alt
    return 2;
  }
  console.push(27);  // Esc, then whatever followed as a key of its own
  return 1;
}

// `s` beginning a byte above 127: a UTF-8 character's byte in code page 437, or the
// stand-in.
size_t decode_utf8(std::string_view s, After after, machine::Console& console) {
  uint8_t b = uint8_t(s[0]);
  size_t n = s.size();
  size_t len = b >= 0xC2 && b <= 0xDF   ? 2
               : b >= 0xE0 && b <= 0xEF ? 3
               : b >= 0xF0 && b <= 0xF4 ? 4
                                        : 0;
  if (len == 0) {
    plain_byte(b, console);
    return 1;
  }
  char32_t cp = b & (0x7F >> len);
  for (size_t i = 1; i < len; i++) {
    if (i == n && after != After::never) return 0;
    if (i == n || (uint8_t(s[i]) & 0xC0) != 0x80) {
      plain_byte(b, console);
      return 1;
    }
    cp = (cp << 6) | (uint8_t(s[i]) & 0x3F);
  }
  push_character(cp, console);
  return len;
}

// One key of any kind at the start of `s`.
size_t decode_one(std::string_view s, After after, machine::Console& console) {
  uint8_t b = uint8_t(s[0]);
  if (b == esc) return decode_escape(s, after, console);
  if (b < 0x80) {
    plain_byte(b, console);
    return 1;
  }
  return decode_utf8(s, after, console);
}

}  // namespace

void KeyDecoder::feed(char byte, bool more, machine::Console& console) {
  if (pasting_) {
    paste(byte, console);
    return;
  }
  held_.push_back(byte);
  After after = more ? After::sent : After::nothing;
  size_t i = 0;
  while (i < held_.size()) {
    std::string_view s = std::string_view(held_).substr(i);
    if (s.starts_with(paste_start)) {
      pasting_ = true;
      i += paste_start.size();
      for (; i < held_.size(); i++) paste(held_[i], console);
      break;
    }
    size_t used = decode_one(s, after, console);
    if (used == 0) break;
    i += used;
  }
  held_.erase(0, i);
}

void KeyDecoder::paste(char byte, machine::Console& console) {
  if (pasted_.size() < longest_sequence) pasted_.push_back(byte);
  pasted_bytes_++;
  // ESC is only the end's first byte: a mismatch starts over, from it if it is one.
  if (byte == paste_end[end_seen_]) {
    end_seen_++;
  } else {
    end_seen_ = byte == esc ? 1 : 0;
  }
  if (end_seen_ == paste_end.size()) {
    pasted_.resize(std::min(pasted_.size(), pasted_bytes_ - paste_end.size()));
    end_paste(console);
  }
}

void KeyDecoder::end_paste(machine::Console& console) {
  if (!pasted_.empty()) decode_one(pasted_, After::never, console);
  pasting_ = false;
  pasted_.clear();
  pasted_bytes_ = 0;
  end_seen_ = 0;
}

void KeyDecoder::flush(machine::Console& console) {
  if (pasting_) end_paste(console);  // its end never came
  std::string_view s = held_;
  while (!s.empty()) s.remove_prefix(decode_one(s, After::never, console));
  held_.clear();
}

}  // namespace hosts
