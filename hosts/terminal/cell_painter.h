// The bytes that change a terminal's cells: each cell two pixels, upper and lower,
// drawn as "▀" with the upper pixel as its foreground colour and the lower pixel as its
// background, or "▄" the other way round, or for one colour a space or a full block,
// whichever needs the fewest colour changes; only cells that changed are sent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/terminal/cell_layout.h"
#include "hosts/terminal/colour_mode.h"

namespace hosts {

// One cell of the picture: colour codes of its upper and lower pixel, 0xRRGGBB in direct
// colour or the index of one of the 256 colours.
struct Cell {
  uint32_t upper, lower;
  bool operator==(const Cell&) const = default;
};

// The cells on the terminal, and the bytes that change them: only cells that differ are
// sent, each as the glyph that needs the fewest changes of the colours in force.
class CellPainter {
 public:
  explicit CellPainter(ColourMode mode) : mode_(mode) {}

  // The terminal was cleared to its default colours with the picture at `layout`: none
  // of its cells are there, and cursor and colours are not known.
  void reset(const Layout& layout);

  // Appends to `out` what turns the terminal's cells into `next`, layout.width cells a
  // row for layout.cell_rows() rows.
  void paint(const std::vector<Cell>& next, std::string& out);

 private:
  static constexpr uint32_t unknown = 0xFFFFFFFF;  // no colour code is this

  ColourMode mode_;
  Layout layout_;
  std::vector<Cell> shown_;
  std::vector<char> scratch_;             // room for every cell of a picture
  uint32_t fg_ = unknown, bg_ = unknown;  // the colours in force
  int row_ = -1, col_ = -1;               // the cursor, -1 when not known
};

}  // namespace hosts
