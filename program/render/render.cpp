#include "program/render/render.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <utility>

#include "machine/pc.h"
#include "program/heat/heat_volume.h"
#include "program/simd.h"

namespace program {

// Cache-line aligned, as interpolate writes it in chunks of up to 64 bytes.
alignas(64) uint8_t page[65535];

namespace {

// The heights of the cells from p on, one a block, each in both 16-bit lanes of the
// block's 32-bit lane: the cell's heat in the high byte, 0 in the low one. With AVX2 and
// AVX-512, one byte shuffle of the register loaded from p copies each cell into the four
// bytes of its block, and the low bytes are cleared. The baseline's 128-bit units (and
// WebAssembly's) interleave the cells with zero bytes and take each lane twice: the two
// moves they have for it.
template <simd::Level level, class Words, size_t... byte>
[[gnu::always_inline]] inline Words heights(const uint8_t* p, std::index_sequence<byte...>) {
  if constexpr (level != simd::Level::baseline) {
    typedef vec<uint8_t, sizeof(Words)> Bytes;
    Bytes cells = load<Bytes>(p);
    return Words(__builtin_shufflevector(cells, cells, int(byte / 4)...)) & 0xFF00;
  } else {
    static_assert(sizeof(Words) == 16);
    u8x16 cells = load<u8x16>(p), zero = {};
    vec<uint16_t, 16> high =
        std::endian::native == std::endian::little
            ? vec<uint16_t, 16>(__builtin_shufflevector(zero, cells, 0, 16, 1, 17, 2, 18, 3, 19, 4,
                                                        20, 5, 21, 6, 22, 7, 23))
            : vec<uint16_t, 16>(__builtin_shufflevector(cells, zero, 0, 16, 1, 17, 2, 18, 3, 19, 4,
                                                        20, 5, 21, 6, 22, 7, 23));
    return __builtin_shufflevector(high, high, 0, 0, 1, 1, 2, 2, 3, 3);
  }
}

template <simd::Level level, class Words>
[[gnu::always_inline]] inline Words heights(const uint8_t* p) {
  return heights<level, Words>(p, std::make_index_sequence<sizeof(Words)>());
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
    // The heights of corner (row iy, column ix + k) are those of cell 81 + 81 iy + ix + k.
    const uint8_t* h = torvex + 0x51 + ix;
    Words sy = heights<level, Words>(h);
    Words ey = heights<level, Words>(h + 1);
    uint8_t* p = page + 4 * ix;
    for (int16_t iy = 0; iy < 50; iy++) {
      h += 81;
      Words sy_below = heights<level, Words>(h);
      Words ey_below = heights<level, Words>(h + 1);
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
