// Where the picture sits in a terminal drawn in character cells. The 320x200 picture of
// mode 13h fills a 4:3 screen on a monitor; here it keeps that shape in the terminal's
// cells (as tall as it says they are, else twice as tall as wide), scaled to the largest
// size that fits, centred.
#pragma once

#include "hosts/terminal/encoder.h"

namespace hosts {

// Where the picture sits in a terminal of `cols` x `rows` cells (0-based cell
// coordinates). `width` is in cells and pixels, `height` in pixels (half cells).
struct Layout {
  int left = 0, top = 0;
  int width = 0, height = 0;
  int cell_rows() const { return (height + 1) / 2; }
  bool operator==(const Layout&) const = default;
};

// The largest 4:3 picture that fits, at least one pixel in a terminal of at least one
// cell: fit_4_3 over the terminal's pixels where it gives them, rounded to whole cells
// across and half cells down; else over cols x 2 rows of square pixels.
Layout fit_picture(const TerminalSize& size);

}  // namespace hosts
