#include "hosts/terminal/space_cells.h"

namespace hosts {

void SpaceCells::draw(const machine::Screen& screen, std::string& out) {
  if (layout_.width == 0) return;
  const uint8_t* scaled = scaled_.scale(screen);
  // Cells of one colour each, which the painter draws as a space on it: with no cell of
  // two colours it never sets a foreground, so never needs a block in one.
  for (size_t i = 0; i < cells_.size(); i++) {
    uint32_t code = colour_code(mode_, scaled + i * 3);
    cells_[i] = Cell{code, code};
  }
  painter_.paint(cells_, out);
}

}  // namespace hosts
