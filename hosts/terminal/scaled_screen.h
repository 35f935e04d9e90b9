// The emulated screen through the DAC in RGB, scaled by the box filter to the pixels of
// the picture in a terminal.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "hosts/shared/colours.h"
#include "hosts/terminal/box_filter.h"
#include "machine/vga.h"

namespace hosts {

// The emulated screen in RGB, scaled by the box filter to the terminal's pixels.
class ScaledScreen {
 public:
  void resize(int width, int height);
  // `screen` as width x height pixels, 3 bytes a pixel, rows from the top; holds until
  // the next call. Only after a resize to a non-empty size.
  const uint8_t* scale(const machine::Screen& screen);

 private:
  ColourTable colours_;
  std::optional<BoxFilter> filter_;
  std::vector<uint8_t> rgb_, scaled_;
};

}  // namespace hosts
