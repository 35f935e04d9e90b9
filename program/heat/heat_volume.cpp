#include "program/heat/heat_volume.h"

#include <cstring>

#include "program/simd.h"

namespace program {

// Cache-line aligned, as the fast stages move them in chunks of 32 bytes.
alignas(64) uint8_t torvex[65535];
alignas(64) uint8_t rand_tab[16384];

namespace lcg {

// One 32-bit state; it holds 1 until the first seeding.
static uint32_t state = 1;

void srand(uint16_t seed) { state = seed; }

int16_t rand() {
  // The product keeps its low 32 bits: the generator works modulo 2^32.
  state = state * 22695477u + 1u;
  return int16_t((state >> 16) & 0x7FFF);
}

}  // namespace lcg

void init_fire() {
  // The eleven slices only: the margin behind them is left as it is.
  for (uint16_t off = 0; off < 0xB181; off++) torvex[off] = 0;
}

void init_rand(uint16_t s_rand) {
  lcg::srand(s_rand);
  for (uint16_t i = 0; i < 16384; i++) rand_tab[i] = uint8_t(lcg::rand());
}

SIMD_CLONES void draw_rand() {
  uint16_t i = uint16_t(lcg::rand());
  // The frame's 1066 bytes are one run of the table from entry i on, going on at entry 0
  // after entry 16383: set them out in a row first (32 bytes to spare for the reads of
  // the last chunk).
  uint8_t run[1066 + 32];
  uint16_t first = i & 0x3FFF;
  uint16_t n = first <= 16384 - 1066 ? 1066 : uint16_t(16384 - first);
  std::memcpy(run, rand_tab + first, n);
  std::memcpy(run + n, rand_tab, 1066u - n);
  // Row pair k takes bytes 41k to 41k + 40 into every second cell from 163k on, and the
  // same bytes again from 163k + 82 on: past column 80 both run on into the next row,
  // and the last row pair reaches into the margin. Sixteen bytes at a time go into the
  // even cells of a 32-cell chunk, whose odd cells are written back as they were; the
  // third chunk overlaps the second, and byte 40 goes alone. The three chunks are read
  // before any is written: the overlap takes the same bytes into the same even cells,
  // and the odd cells do not change.
  static constexpr uint16_t chunks[3] = {0, 16, 24};
  for (uint16_t k = 0; k < 26; k++) {
    const uint8_t* v = run + 41 * k;
    for (uint16_t half = 0; half < 2; half++) {
      uint8_t* p = torvex + 0xA15E + 163 * k + 82 * half;
      u8x32 cells[3];
      for (int c = 0; c < 3; c++) cells[c] = load<u8x32>(p + 2 * chunks[c]);
      for (int c = 0; c < 3; c++) {
        u8x32 bytes = load<u8x32>(v + chunks[c]);
        store(p + 2 * chunks[c],
              __builtin_shufflevector(bytes, cells[c], 0, 33, 1, 35, 2, 37, 3, 39, 4, 41, 5, 43, 6,
                                      45, 7, 47, 8, 49, 9, 51, 10, 53, 11, 55, 12, 57, 13, 59, 14,
                                      61, 15, 63));
      }
      p[80] = v[40];
    }
  }
}

namespace {

// Lane j of sixteen 16-bit lanes loaded from cell p holds cells p + 2j and p + 2j + 1;
// the first of the two, in memory order, is cell p + 2j.
[[gnu::always_inline]] inline u16x16 every_second(const uint8_t* p) {
  return first_byte(load<u16x16>(p));
}

// The weighted sums of the sixteen cells p, p + 2, ..., p + 30, in 16 bits: at most
// 8 * 255 = 2040.
[[gnu::always_inline]] inline u16x16 sums(const uint8_t* p) {
  return every_second(p + 0xFD2) + every_second(p + 0x1022) + every_second(p + 0x1024) +
         every_second(p + 0x1074) + 2 * (every_second(p) + every_second(p + 0x1023));
}

// Sixteen sums divided by 8, but at least 1: max(sum, 8) / 8. Less 1, that is the
// cooled value: sum / 8 less 1, or 0 where sum / 8 is 0.
[[gnu::always_inline]] inline u16x16 eighth(u16x16 sum) {
  u16x16 col = sum > 8 ? sum : 8;
  return col >> 3;
}

}  // namespace

SIMD_CLONES void shade3d() {
  // In place, ascending, 32 cells at a time: the even cells of the chunk and its odd
  // cells, sixteen of each side by side. A chunk reads its own 32 cells (and one beyond)
  // and cells 4050 and more above them; it reads them all before it writes, and the
  // chunks before it wrote only below it. So, as cell by cell, every value read is the
  // one from before the pass.
  uint8_t* t = torvex;
  uint16_t off = 0;
  for (; off < 0xA140; off += 32) {
    // Both bytes of a lane are at least 1, so taking 0x0101 from the lane takes 1 from
    // each with no borrow between them: the cooling step for both cells at once.
    store(t + off, byte_pairs(eighth(sums(t + off)), eighth(sums(t + off + 1))) - 0x0101);
  }
  // The last 30 cells of slice 9, one by one.
  for (; off < 0xA15E; off++) {
    uint16_t sum = uint16_t(t[off + 0xFD2] + t[off + 0x1022] + t[off + 0x1024] + t[off + 0x1074] +
                            2 * (t[off] + t[off + 0x1023]));
    int16_t col = int16_t(sum >> 3);
    if (col != 0) col--;
    t[off] = uint8_t(col);
  }
}

}  // namespace program
