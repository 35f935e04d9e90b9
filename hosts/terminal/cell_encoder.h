// What the encoders that draw with character cells share (half blocks, space cells):
// the picture's place in the terminal's cells, the screen scaled to its pixels, and the
// painter of the cells.
#pragma once

#include <string>
#include <vector>

#include "hosts/terminal/cell_layout.h"
#include "hosts/terminal/cell_painter.h"
#include "hosts/terminal/colour_mode.h"
#include "hosts/terminal/encoder.h"
#include "hosts/terminal/scaled_screen.h"

namespace hosts {

// The base of the cell encoders: each draws the scaled screen into cells_ and hands them
// to the painter.
class CellEncoder : public Encoder {
 public:
  // Appends a clear and lays the picture out anew in size.cols x size.rows cells.
  void resize(const TerminalSize& size, std::string& out) override;

 protected:
  // `pixels_per_cell` rows of pixels to a cell: 2 (half blocks) or 1.
  CellEncoder(ColourMode mode, int pixels_per_cell)
      : mode_(mode), pixels_per_cell_(pixels_per_cell), painter_(mode) {}

  ColourMode mode_;
  int pixels_per_cell_;
  Layout layout_;
  ScaledScreen scaled_;
  std::vector<Cell> cells_;
  CellPainter painter_;
};

}  // namespace hosts
