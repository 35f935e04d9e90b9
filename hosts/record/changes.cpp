/*
 * Finds what differs between two pictures, cuts an area out of an enlarged one, and lists the
 * distinct colours of a DAC. The functions keep no state, and the caller provides the buffers.
 */
#include "hosts/record/changes.h"

#include <cstring>

namespace hosts {

Rect changed_area(const uint8_t* a, const uint8_t* b, int width, int height) {
  auto line_differs = [&](int y) {
    return std::memcmp(a + y * width, b + y * width, size_t(width)) != 0;
  };
  int top = 0;
  while (top < height && !line_differs(top)) top++;
  // Past this point some line differs, so the search upwards from the bottom is sure to stop.
  if (top == height) return {};
  int bottom = height - 1;
  while (!line_differs(bottom)) bottom--;
  // Start values that any difference narrows. Each line is then searched only outside the columns
  // found so far.
  int left = width, right = -1;
  for (int y = top; y <= bottom; y++) {
    const uint8_t* p = a + y * width;
    const uint8_t* q = b + y * width;
    for (int x = 0; x < left; x++) {
      if (p[x] != q[x]) {
        left = x;
        break;
      }
    }
    for (int x = width - 1; x > right; x--) {
      if (p[x] != q[x]) {
        right = x;
        break;
      }
    }
  }
  return {left, top, right - left + 1, bottom - top + 1};
}

void copy_area(const uint8_t* pixels, int width, int scale, const Rect& area, uint8_t* out) {
  for (int y = area.y; y < area.y + area.h; y++, out += area.w) {
    const uint8_t* line = pixels + (y / scale) * width;
    if (scale == 1) {
      std::memcpy(out, line + area.x, size_t(area.w));
      continue;
    }
    // Enlarged columns map back by division: at scale 3, column 7 comes from column 2.
    for (int x = 0; x < area.w; x++) out[x] = line[(area.x + x) / scale];
  }
}

ColourList::ColourList(const machine::Palette& dac) {
  const machine::RgbPalette rgb = machine::to_rgb(dac);
  for (const machine::Rgb& c : rgb) {
    bool known = false;
    for (const machine::Rgb& p : colours) known = known || p == c;
    if (!known) colours.push_back(c);
  }
  // With all 256 colours distinct, an extra entry would push the last index out of a byte.
  transparent = colours.size() < 256;
  if (transparent) colours.insert(colours.begin(), machine::Rgb{0, 0, 0});
  for (size_t i = 0; i < 256; i++) {
    for (size_t j = transparent ? 1 : 0; j < colours.size(); j++) {
      if (colours[j] == rgb[i]) {
        index[i] = uint8_t(j);
        break;
      }
    }
  }
}

}  // namespace hosts
