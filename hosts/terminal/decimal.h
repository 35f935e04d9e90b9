// Numbers in the terminal's control sequences, written straight into an output buffer.
#pragma once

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

}  // namespace hosts
