/*
 * Samples the picture at window pixel centres, with columns looked up in a table and lines worked
 * out while drawing.
 */
#include "hosts/shared/nearest_scale.h"

#include <cstring>

#include "machine/vga.h"

namespace hosts {

std::vector<uint16_t> scale_columns(int width) {
  std::vector<uint16_t> columns(width);
  // At width 960, x = 2 gives 1600 / 1920 = 0 and x = 3 gives 2240 / 1920 = 1.
  for (int x = 0; x < width; x++)
    columns[x] = uint16_t((2 * x + 1) * machine::screen_width / (2 * width));
  return columns;
}

void draw_scaled(const uint8_t* pixels, const std::array<uint32_t, 256>& rgb,
                 const std::vector<uint16_t>& columns, int height, uint8_t* out, int pitch) {
  int width = int(columns.size());
  int drawn = -1;
  for (int y = 0; y < height; y++) {
    auto* row = reinterpret_cast<uint32_t*>(out + y * pitch);
    int sy = (2 * y + 1) * machine::screen_height / (2 * height);
    // sy never falls as y grows, so a repeated source line is always the window line just above.
    if (sy == drawn) {
      std::memcpy(row, out + (y - 1) * pitch, size_t(width) * 4);
      continue;
    }
    const uint8_t* src = pixels + sy * machine::screen_width;
    for (int x = 0; x < width; x++) row[x] = rgb[src[columns[x]]];
    drawn = sy;
  }
}

}  // namespace hosts
