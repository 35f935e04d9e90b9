// The DAC's colours as a host's pixels.
//
// The DAC holds 256 entries of three 6-bit levels; machine::to_rgb widens them to 8 bits
// as a monitor would see them. A host wants them as 32-bit pixels in its own channel
// layout, made again only when a program has written the DAC.
#pragma once

#include <array>
#include <cstdint>

#include "machine/vga.h"

namespace hosts {

// Where a pixel's colour components go in a 32-bit pixel.
struct PixelFormat {
  int r_shift, g_shift, b_shift;
  bool operator==(const PixelFormat&) const = default;
};
constexpr PixelFormat xrgb8888{16, 8, 0};  // 0xRRGGBB
// Red, green and blue in memory order, then a fourth byte (ImageData's RGBA), on this
// little-endian machine.
constexpr PixelFormat rgb_bytes{0, 8, 16};

// The DAC's 256 entries as pixels of a format, made again only when the DAC (or the
// format) is not what it was last time.
class ColourTable {
 public:
  const std::array<uint32_t, 256>& pixels(const machine::Palette& palette,
                                          PixelFormat format = xrgb8888);

  // The screen as 24-bit RGB, top line first, at `out`: screen_size * 3 bytes and one
  // more, since each pixel is one 4-byte store whose spare byte the next overwrites.
  void rgb24(const machine::Screen& screen, uint8_t* out);

 private:
  bool valid_ = false;
  machine::Palette palette_{};
  PixelFormat format_ = xrgb8888;
  std::array<uint32_t, 256> pixels_{};
};

}  // namespace hosts
