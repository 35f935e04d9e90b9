#include "hosts/terminal/half_blocks.h"

#include <cstddef>
#include <cstdint>

namespace hosts {

void HalfBlocks::draw(const machine::Screen& screen, std::string& out) {
  if (layout_.width == 0) return;
  const uint8_t* scaled = scaled_.scale(screen);
  const uint8_t black[3] = {0, 0, 0};
  const size_t line = size_t(layout_.width) * 3;
  for (int r = 0; r < layout_.cell_rows(); r++) {
    const uint8_t* upper = scaled + size_t(2 * r) * line;
    // An odd height leaves the lower half of the last row: black, as past the
    // monitor's picture.
    bool has_lower = 2 * r + 1 < layout_.height;
    for (int c = 0; c < layout_.width; c++) {
      const uint8_t* lower = has_lower ? upper + line + c * 3 : black;
      cells_[size_t(r) * layout_.width + c] =
          Cell{colour_code(mode_, upper + c * 3), colour_code(mode_, lower)};
    }
  }
  painter_.paint(cells_, out);
}

}  // namespace hosts
