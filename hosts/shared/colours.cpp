/*
 * Builds a table of 256 pixels and keeps it with the palette and format it was made from. Both
 * methods share that one table, so calls alternating between formats rebuild it each time.
 */
#include "hosts/shared/colours.h"

#include <bit>
#include <cstring>

namespace hosts {

void ColourTable::rgb24(const machine::Screen& screen, uint8_t* out) {
  static_assert(std::endian::native == std::endian::little);
  const auto& colours = pixels(*screen.palette, rgb_bytes);
  for (int p = 0; p < machine::screen_size; p++) {
    // Must go upwards: the spare byte lands on the next pixel's red, which is then written over
    // it.
    std::memcpy(out + size_t(p) * 3, &colours[screen.pixels[p]], 4);
  }
}

const std::array<uint32_t, 256>& ColourTable::pixels(const machine::Palette& palette,
                                                     PixelFormat format) {
  if (valid_ && palette == palette_ && format == format_) return pixels_;
  const machine::RgbPalette rgb = machine::to_rgb(palette);
  for (int i = 0; i < 256; i++) {
    pixels_[i] = uint32_t(rgb[i].r) << format.r_shift | uint32_t(rgb[i].g) << format.g_shift |
                 uint32_t(rgb[i].b) << format.b_shift;
  }
  palette_ = palette;
  format_ = format;
  valid_ = true;
  return pixels_;
}

}  // namespace hosts
