// The emulated monitor drawn in a terminal that shows only ASCII: each cell is one pixel,
// a space on the pixel's colour as its background.
//
// For a locale whose character set is not UTF-8 (C, POSIX, ISO-8859-1), where a half
// block would show as other characters. The picture sits as the half-block one does,
// the same 4:3 place in the terminal with the same colours, at half the rows of pixels:
// one a cell instead of two.
#pragma once

#include <string>

#include "hosts/terminal/cell_encoder.h"
#include "hosts/terminal/colour_mode.h"

namespace hosts {

class SpaceCells : public CellEncoder {
 public:
  explicit SpaceCells(ColourMode mode) : CellEncoder(mode, 1) {}

  void draw(const machine::Screen& screen, std::string& out) override;
};

}  // namespace hosts
