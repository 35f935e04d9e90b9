// The emulated monitor drawn in a terminal with half blocks: each half of a cell is one
// pixel (cell_painter.h), the picture in the cells as cell_layout.h places it, each
// pixel the area-weighted mean of the 320x200 pixels it covers.
#pragma once

#include <string>

#include "hosts/terminal/cell_encoder.h"
#include "hosts/terminal/colour_mode.h"
#include "machine/vga.h"

namespace hosts {

// The half-block encoder: the whole road from the emulated screen to terminal bytes.
class HalfBlocks : public CellEncoder {
 public:
  explicit HalfBlocks(ColourMode mode) : CellEncoder(mode, 2) {}

  void draw(const machine::Screen& screen, std::string& out) override;
};

}  // namespace hosts
