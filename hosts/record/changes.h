// What changed between two pictures: the rectangle an animation frame has to cover, and
// the pixels of a rectangle of a picture enlarged K times; and the colours an
// animation's frames are made of.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "hosts/shared/picture_fit.h"
#include "machine/vga.h"

namespace hosts {

// The smallest rectangle that holds every pixel in which `a` and `b` differ (pictures of
// `width` x `height` bytes, line by line); empty where they are the same.
Rect changed_area(const uint8_t* a, const uint8_t* b, int width, int height);

// `area` of the picture `pixels` (`width` bytes a line) enlarged `scale` times, line by
// line into `out` (area.w * area.h bytes); `area` is in enlarged pixels.
void copy_area(const uint8_t* pixels, int width, int scale, const Rect& area, uint8_t* out);

// The distinct colours of a DAC, after a transparent entry 0 where there is room for one
// (fewer than 256 colours), and each DAC entry's index among them.
struct ColourList {
  explicit ColourList(const machine::Palette& dac);

  std::vector<machine::Rgb> colours;
  bool transparent = false;
  std::array<uint8_t, 256> index{};
};

}  // namespace hosts
