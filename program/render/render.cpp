#include "program/render/render.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <utility>

#include "machine/pc.h"
#include "program/heat/heat_volume.h"
#include "program/simd.h"

namespace program {

// Cache-line aligned, as the stages move them in chunks of up to 64 bytes.
alignas(64) int16_t h_table[4131];
alignas(64) uint8_t page[65535];

namespace {

// The heights of the cells in half a register of them (the first half or the second):
// each cell the high byte of a 16-bit lane, 0 the low byte. One byte permute of the
// cells and zeros: vpermt2b on AVX-512, an interleave with zero (punpcklbw, punpckhbw)
// on AVX2 and the 128-bit units.
template <int half, class Cells, size_t... byte>
[[gnu::always_inline]] inline Cells entries(Cells cells, std::index_sequence<byte...>) {
  constexpr int n = sizeof(Cells);
  // The high byte of a 16-bit lane comes second in memory on a little-endian CPU.
  constexpr size_t high = std::endian::native == std::endian::little;
  return __builtin_shufflevector(cells, Cells{},
                                 (half * n / 2 + int(byte / 2) + (byte % 2 == high ? 0 : n))...);
}

template <simd::Level level>
[[gnu::always_inline]] inline void upgrade_table_lanes() {
  // Entry k takes cell 81 + k, a register of cells at a time; the table's rows follow
  // one another as the cells do. The last chunk overlaps the one before it and writes
  // the same heights again. Heats of 128 and more land in the sign bit and read as
  // negative.
  constexpr uint16_t n = simd::register_bytes(level);
  typedef vec<uint8_t, n> Cells;
  constexpr auto bytes = std::make_index_sequence<n>();
  for (uint16_t off = 0; off < 4131; off += n) {
    uint16_t k = off < 4131 - n ? off : 4131 - n;
    Cells cells = load<Cells>(torvex + 0x51 + k);
    in_register<level>(cells);
    store(h_table + k, entries<0>(cells, bytes));
    store(h_table + k + n / 2, entries<1>(cells, bytes));
  }
}

// The heights of the entries from h on, one a block, each in both 16-bit lanes of the
// block's 32-bit lane. One word permute of the entries loaded from h: vpermw on
// AVX-512; on AVX2 a copy of the low 128 bits into the high ones and a byte shuffle
// (vperm2i128, vpshufb); on the 128-bit units (and WebAssembly's) an interleave of the
// words with themselves (punpcklwd).
template <class Words, size_t... word>
[[gnu::always_inline]] inline Words heights(const int16_t* h, std::index_sequence<word...>) {
  typedef vec<uint16_t, sizeof(Words) / 2> Entries;
  Entries e = load<Entries>(h);
  return __builtin_shufflevector(e, e, int(word / 2)...);
}

template <class Words>
[[gnu::always_inline]] inline Words heights(const int16_t* h) {
  return heights<Words>(h, std::make_index_sequence<sizeof(Words) / 2>());
}

template <simd::Level level>
[[gnu::always_inline]] inline void interpolate_lanes() {
  // Blocks side by side, each in a 32-bit lane of a register: its two 16-bit lanes are
  // the block's pixels 0 and 1 and its pixels 2 and 3, so that a line of the blocks is
  // the register as it stands in memory. Every block takes the same steps, and a lane
  // wraps and shifts as the block's int16_t values do, so each lane computes exactly
  // what the block would alone. The register's blocks go down the picture, a block row
  // at a time, and the heights of the row below become those of the next row above.
  constexpr int blocks = simd::register_bytes(level) / 4;
  typedef vec<uint16_t, 4 * blocks> Words;
  // All ones in the lane of pixels 2 and 3 of each block.
  const Words last_pair =
      Words(vec<uint32_t, 4 * blocks>{} +
            (std::endian::native == std::endian::little ? 0xFFFF0000u : 0x0000FFFFu));
  for (int16_t ix = 0; ix < 0x50; ix += blocks) {
    // Corner (row iy, column ix + k) is entry 81 iy + ix + k.
    const int16_t* h = h_table + ix;
    Words sy = heights<Words>(h);
    Words ey = heights<Words>(h + 1);
    uint8_t* p = page + 4 * ix;
    for (int16_t iy = 0; iy < 50; iy++) {
      h += 81;
      Words sy_below = heights<Words>(h);
      Words ey_below = heights<Words>(h + 1);
      // Every difference is cut back to 16 bits before its shift: heights are heats on
      // a circle of 256, and a step runs the short way round it.
      Words dsy = sar(sy_below - sy, 2);
      Words dey = sar(ey_below - ey, 2);
      // Twice the values: bits 7 to 14 of a value, its palette index (twice the heat
      // modulo 256), are the high byte of its double. Heights are multiples of 256 and
      // their quarter steps multiples of 64, so ey - sy is a multiple of 64 and its
      // shift by 1 is exactly twice the pixel step, the shift by 2; twice that is ey - sy
      // itself. So pixel 0 is 2 sy, pixel 2 is 2 sy + (ey - sy), and pixels 1 and 3 one
      // doubled step on. Both go down the block by steps of their own, as sy and ey do.
      Words span = ey - sy, dspan = dey - dsy;
      Words x02 = sy + sy + (span & last_pair), dx02 = dsy + dsy + (dspan & last_pair);
      for (int16_t line = 0; line < 4; line++) {
        // Afresh on every line, as the step's direction round the circle may change
        // from one line to the next.
        Words dx2 = sar(span, 1);
        // Pixels 0 and 1 of a block as one word, pixels 2 and 3 as the next: the high
        // bytes of the doubled values.
        store(p, byte_pairs(x02 >> 8, (x02 + dx2) >> 8));
        p += 320;
        x02 += dx02;
        span += dspan;
      }
      sy = sy_below;
      ey = ey_below;
    }
  }
}

}  // namespace

SIMD_STAGE(upgrade_table, upgrade_table_lanes)
SIMD_STAGE(interpolate, interpolate_lanes)

void show_page() {
  // Wait for a retrace to begin, then for it to end: the copy runs while the display
  // scans the picture out.
  while (!(pc::inp(0x3DA) & 8)) {
  }
  while (pc::inp(0x3DA) & 8) {
  }
  // 32000 word transfers, top line first; a word's low byte is its left pixel, so each
  // byte lands at the same offset as in the page. Video memory is plain memory on this
  // PC, so that is one block copy of 64000 bytes: GCC and Clang emit a (tail) call of
  // the C library's memcpy, which picks its copy for the CPU it runs on; on this
  // project's machines it is faster than a loop of 64-byte moves or a rep movsb.
  std::memcpy(pc::video_memory(), page, 64000);
}

}  // namespace program
