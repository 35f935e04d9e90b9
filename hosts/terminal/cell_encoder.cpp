/*
 * Refits the picture and makes the next paint send every cell.
 */
#include "hosts/terminal/cell_encoder.h"

namespace hosts {

void CellEncoder::resize(const TerminalSize& size, std::string& out) {
  layout_ = fit_picture(size);
  scaled_.resize(layout_.width, pixels_per_cell_ == 2 ? layout_.height : layout_.cell_rows());
  cells_.resize(size_t(layout_.width) * layout_.cell_rows());
  // Colours are reset first, as erasing may fill with the background in force.
  out += "\x1b[0m\x1b[2J";
  painter_.reset(layout_);
}

}  // namespace hosts
