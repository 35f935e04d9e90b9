#include "hosts/terminal/colour_mode.h"

#include <algorithm>

namespace hosts {

uint8_t nearest_256(uint8_t r, uint8_t g, uint8_t b) {
  // Cube levels 0, 95, 135, 175, 215, 255: the nearest lies below 48, below 115, or in
  // one of the 40-wide steps above.
  auto level = [](int v) { return v < 48 ? 0 : v < 115 ? 1 : (v - 35) / 40; };
  auto value = [](int i) { return i == 0 ? 0 : 55 + 40 * i; };
  int ri = level(r), gi = level(g), bi = level(b);
  auto sq = [](int d) { return d * d; };
  int cube = sq(r - value(ri)) + sq(g - value(gi)) + sq(b - value(bi));
  // The grey ramp 8 + 10k, k 0 to 23: the nearest grey to the mean of the three.
  int k = std::clamp(((r + g + b) - 24 + 15) / 30, 0, 23);
  int grey_level = 8 + 10 * k;
  int grey = sq(r - grey_level) + sq(g - grey_level) + sq(b - grey_level);
  if (grey < cube) return uint8_t(232 + k);
  return uint8_t(16 + 36 * ri + 6 * gi + bi);
}

uint32_t colour_code(ColourMode mode, const uint8_t* px) {
  if (mode == ColourMode::direct) return uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2];
  return nearest_256(px[0], px[1], px[2]);
}

}  // namespace hosts
