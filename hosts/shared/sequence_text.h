// Numbers and data as they go into the terminal's control sequences.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace hosts {

// Writes `v` in decimal at `p`; returns the end. At most 10 bytes.
inline char* put_number(char* p, unsigned v) {
  char d[10];
  int n = 0;
  do {
    d[n++] = char('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0) *p++ = d[--n];
  return p;
}

// Appends `v` in decimal.
inline void append_number(std::string& out, unsigned v) {
  char d[10];
  out.append(d, size_t(put_number(d, v) - d));
}

// Appends the `n` bytes at `p` in base64, padded with '='.
inline void append_base64(std::string& out, const uint8_t* p, size_t n) {
  static constexpr char digits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (size_t i = 0; i < n; i += 3) {
    unsigned v = unsigned(p[i]) << 16 | (i + 1 < n ? unsigned(p[i + 1]) << 8 : 0) |
                 (i + 2 < n ? p[i + 2] : 0);
    out += digits[v >> 18];
    out += digits[(v >> 12) & 63];
    out += i + 1 < n ? digits[(v >> 6) & 63] : '=';
    out += i + 2 < n ? digits[v & 63] : '=';
  }
}

}  // namespace hosts
