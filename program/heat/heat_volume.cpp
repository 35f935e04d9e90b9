#include "program/heat/heat_volume.h"

#include <cstring>

#include "program/simd.h"

namespace program {

// Cache-line aligned, as the fast stages move them in chunks of up to 64 bytes.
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

namespace {

template <simd::Level>
[[gnu::always_inline]] inline void draw_rand_lanes() {
  uint16_t i = uint16_t(lcg::rand());
  // The frame's 1066 bytes are one run of the table from entry i on, going on at entry 0
  // after entry 16383: set them out in a row first.
  uint8_t run[1066];
  uint16_t first = i & 0x3FFF;
  uint16_t n = first <= 16384 - 1066 ? 1066 : uint16_t(16384 - first);
  std::memcpy(run, rand_tab + first, n);
  std::memcpy(run + n, rand_tab, 1066u - n);
  // Row pair k takes bytes 41k to 41k + 40 into every second cell from 163k on, and the
  // same bytes again from 163k + 82 on: past column 80 both run on into the next row,
  // and the last row pair reaches into the margin. Sixteen bytes at a time go into the
  // even cells of a 32-cell chunk, each widened to a 16-bit lane whose other byte, the
  // odd cell, is written back as it was; the third chunk overlaps the second, and byte
  // 40 goes alone. The three chunks are read before any is written: the overlap takes
  // the same bytes into the same even cells, and the odd cells do not change.
  static constexpr uint16_t chunks[3] = {0, 16, 24};
  for (uint16_t k = 0; k < 26; k++) {
    const uint8_t* v = run + 41 * k;
    for (uint16_t half = 0; half < 2; half++) {
      uint8_t* p = torvex + 0xA15E + 163 * k + 82 * half;
      u16x16 cells[3];
      for (int c = 0; c < 3; c++) cells[c] = load<u16x16>(p + 2 * chunks[c]);
      for (int c = 0; c < 3; c++) {
        u16x16 bytes = __builtin_convertvector(load<u8x16>(v + chunks[c]), u16x16);
        store(p + 2 * chunks[c], byte_pairs(bytes, second_byte(cells[c])));
      }
      p[80] = v[40];
    }
  }
}

// The weighted sums of the cells p, p + 2, p + 4 ... in the lanes of `even`, and of the
// cells p + 1, p + 3 ... in the lanes of `odd`, in 16 bits: at most 8 * 255 = 2040. Lane
// j of a load from cell q holds cells q + 2j and q + 2j + 1, so five loads serve both:
// the cell behind an even cell is the second of the pair behind-left of it, and the cell
// behind an odd cell the first of the pair behind-right of it.
template <simd::Level level, class V>
[[gnu::always_inline]] inline void sums(const uint8_t* p, V& even, V& odd) {
  V self = load<V>(p), previous_row = load<V>(p + 0xFD2), left = load<V>(p + 0x1022),
    right = load<V>(p + 0x1024), next_row = load<V>(p + 0x1074);
  in_register<level>(self);
  in_register<level>(previous_row);
  in_register<level>(left);
  in_register<level>(right);
  in_register<level>(next_row);
  even = first_byte(previous_row) + first_byte(next_row) + first_byte(left) + first_byte(right) +
         2 * (first_byte(self) + second_byte(left));
  odd = second_byte(previous_row) + second_byte(next_row) + second_byte(left) + second_byte(right) +
        2 * (second_byte(self) + first_byte(right));
}

// Sums divided by 8, but at least 1: max(sum, 8) / 8. Less 1, that is the cooled value:
// sum / 8 less 1, or 0 where sum / 8 is 0.
template <class V>
[[gnu::always_inline]] inline V eighth(V sum) {
  V col = sum > 8 ? sum : 8;
  return col >> 3;
}

template <simd::Level level>
[[gnu::always_inline]] inline void shade3d_lanes() {
  // In place, ascending, a register of cells at a time: the even cells of the chunk and
  // its odd cells, side by side in 16-bit lanes. A chunk reads its own cells (and one
  // beyond) and cells 4050 and more above them; it reads them all before it writes, and
  // the chunks before it wrote only below it. So, as cell by cell, every value read is
  // the one from before the pass. 41280 cells are a whole number of chunks of 16, 32 and
  // 64.
  typedef vec<uint16_t, simd::register_bytes(level)> V;
  uint8_t* t = torvex;
  uint16_t off = 0;
  for (; off < 0xA140; off += sizeof(V)) {
    V even, odd;
    sums<level>(t + off, even, odd);
    // Both bytes of a lane are at least 1, so taking 0x0101 from the lane takes 1 from
    // each with no borrow between them: the cooling step for both cells at once.
    store(t + off, byte_pairs(eighth(even), eighth(odd)) - 0x0101);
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

}  // namespace

SIMD_STAGE(draw_rand, draw_rand_lanes)
SIMD_STAGE(shade3d, shade3d_lanes)

}  // namespace program
