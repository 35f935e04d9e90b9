#include "program/render/render.h"

#include <cstring>

#include "machine/pc.h"
#include "program/heat/heat_volume.h"
#include "program/simd.h"

namespace program {

// Cache-line aligned, as the fast stages move them in chunks of 32 bytes.
alignas(64) int16_t h_table[4131];
alignas(64) uint8_t page[65535];

SIMD_CLONES void upgrade_table() {
  // Entry k takes cell 81 + k, sixteen at a time; the table's rows follow one another
  // as the cells do. The last chunk overlaps the one before it and writes the same
  // heights again. Heats of 128 and more land in the sign bit and read as negative.
  for (uint16_t off = 0; off < 4131; off += 16) {
    uint16_t k = off < 4131 - 16 ? off : 4131 - 16;
    store(h_table + k, widen(torvex + k + 0x51) << 8);
  }
}

namespace {

// Lanes of two bytes: the high byte of a lane of `first` at the lower address, the high
// byte of the same lane of `second` beside it. One of the two is in place already; a
// shift within its lane moves the other across, and the even bytes in memory order come
// from `first`, the odd ones from `second`.
[[gnu::always_inline]] inline u16x16 high_bytes(u16x16 first, u16x16 second) {
  constexpr bool little = std::endian::native == std::endian::little;
  u8x32 f = u8x32(little ? first >> 8 : first), s = u8x32(little ? second : second >> 8);
  return u16x16(__builtin_shufflevector(f, s, 0, 33, 2, 35, 4, 37, 6, 39, 8, 41, 10, 43, 12, 45, 14,
                                        47, 16, 49, 18, 51, 20, 53, 22, 55, 24, 57, 26, 59, 28, 61,
                                        30, 63));
}

// Sixteen heights from h on, in the order of the blocks in the lanes of interpolate.
[[gnu::always_inline]] inline u16x16 block_lanes(const int16_t* h) {
  u16x16 v = load<u16x16>(h);
  return __builtin_shufflevector(v, v, 0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 13, 14, 15);
}

}  // namespace

SIMD_CLONES void interpolate() {
  // Sixteen blocks of a block row side by side, one block in each 16-bit lane: every
  // block takes the same steps, and a lane wraps and shifts as the block's int16_t
  // values do, so each lane computes exactly what the block would alone. Every page
  // byte is written once whatever the order; the block rows go from the bottom up so
  // that the top of the page, which show_page copies first, is still in the cache.
  for (int16_t iy = 49; iy >= 0; iy--) {
    for (int16_t ix = 0; ix < 0x50; ix += 16) {
      const int16_t* h = h_table + 81 * iy + ix;
      // Lanes 0 to 3 hold blocks 0 to 3, lanes 4 to 7 blocks 8 to 11, lanes 8 to 11
      // blocks 4 to 7 and lanes 12 to 15 blocks 12 to 15: in this order the pixels of
      // a line go into place by interleaving words within each half of the vector.
      u16x16 sy = block_lanes(h);
      u16x16 ey = block_lanes(h + 1);
      // Every difference is cut back to 16 bits before its shift: heights are heats on
      // a circle of 256, and a step runs the short way round it.
      u16x16 dsy = sar(block_lanes(h + 81) - sy, 2);
      u16x16 dey = sar(block_lanes(h + 82) - ey, 2);
      uint8_t* p = page + ((iy << 6) + ix + (iy << 8)) * 4;
      for (int16_t line = 0; line < 4; line++) {
        // Twice the values: bits 7 to 14 of a value, its palette index (twice the heat
        // modulo 256), are the high byte of its double. Heights are multiples of 256 and
        // their quarter steps multiples of 64, so ey - sy is a multiple of 64 and its
        // shift by 1 is exactly twice the pixel step, the shift by 2.
        u16x16 dx2 = sar(ey - sy, 1);
        u16x16 x0 = sy + sy, x1 = x0 + dx2, x2 = x1 + dx2, x3 = x2 + dx2;
        // Pixels 0 and 1 of a block as one word, pixels 2 and 3 as another: the high
        // bytes of the doubled values.
        u16x16 w01 = high_bytes(x0, x1);
        u16x16 w23 = high_bytes(x2, x3);
        // Block by block along the line: words 01 and 23 of block 0, then of block 1 ...
        store(p, __builtin_shufflevector(w01, w23, 0, 16, 1, 17, 2, 18, 3, 19, 8, 24, 9, 25, 10, 26,
                                         11, 27));
        store(p + 32, __builtin_shufflevector(w01, w23, 4, 20, 5, 21, 6, 22, 7, 23, 12, 28, 13, 29,
                                              14, 30, 15, 31));
        p += 320;
        sy += dsy;
        ey += dey;
      }
    }
  }
}

void show_page() {
  // Wait for a retrace to begin, then for it to end: the copy runs while the display
  // scans the picture out.
  while (!(pc::inp(0x3DA) & 8)) {
  }
  while (pc::inp(0x3DA) & 8) {
  }
  // 32000 word transfers, top line first; a word's low byte is its left pixel, so each
  // byte lands at the same offset as in the page. Video memory is plain memory on this
  // PC, and the compiler makes the loop one block copy.
  uint8_t* const screen = pc::video_memory();
  for (uint16_t off = 0; off < 0x7D00; off++) {
    uint16_t word;
    std::memcpy(&word, page + 2 * off, 2);
    std::memcpy(screen + 2 * off, &word, 2);
  }
}

}  // namespace program
