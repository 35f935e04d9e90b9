// The bytes that change a terminal's cells: only what changed, with the fewest colour
// codes.
#include <gtest/gtest.h>

#include <string>

#include "hosts/terminal/cell_painter.h"

namespace {

using hosts::Cell;
using hosts::CellPainter;
using hosts::ColourMode;
using hosts::Layout;

Layout strip(int left, int top, int width) { return Layout{left, top, width, 2}; }

TEST(Painter, SendsOnlyWhatChangedWithTheFewestColourCodes) {
  CellPainter p(ColourMode::direct);
  p.reset(strip(1, 2, 3));
  const Cell red_blue{0xFF0000, 0x0000FF}, blue_red{0x0000FF, 0xFF0000};
  std::string out;
  p.paint({red_blue, red_blue, red_blue}, out);
  EXPECT_EQ(out, "\x1b[3;2H\x1b[38;2;255;0;0;48;2;0;0;255m\u2580\u2580\u2580");

  out.clear();
  p.paint({red_blue, red_blue, red_blue}, out);
  EXPECT_EQ(out, "");

  // The colours in force already fit the swapped cell as a lower half block.
  out.clear();
  p.paint({red_blue, blue_red, red_blue}, out);
  EXPECT_EQ(out, "\x1b[3;3H\u2584");

  // A gap of one unchanged cell is stepped over.
  out.clear();
  const Cell green{0x00FF00, 0x00FF00};
  p.paint({green, blue_red, green}, out);
  EXPECT_EQ(out, "\x1b[3;2H\x1b[48;2;0;255;0m \x1b[1C ");

  // One colour that is the foreground in force: a full block, no code.
  out.clear();
  const Cell red{0xFF0000, 0xFF0000};
  p.paint({red, blue_red, green}, out);
  EXPECT_EQ(out, "\x1b[3;2H\u2588");
}

TEST(Painter, IndexedColoursAndRowsBelow) {
  CellPainter p(ColourMode::indexed256);
  p.reset(Layout{0, 0, 1, 4});
  std::string out;
  p.paint({Cell{196, 21}, Cell{196, 21}}, out);
  EXPECT_EQ(out, "\x1b[1;1H\x1b[38;5;196;48;5;21m\u2580\x1b[2;1H\u2580");
}

TEST(Painter, ResetForgetsTheTerminal) {
  CellPainter p(ColourMode::direct);
  p.reset(strip(0, 0, 1));
  std::string out;
  p.paint({Cell{0x010203, 0x040506}}, out);
  p.reset(strip(0, 0, 1));
  out.clear();
  p.paint({Cell{0x010203, 0x040506}}, out);
  EXPECT_EQ(out, "\x1b[1;1H\x1b[38;2;1;2;3;48;2;4;5;6m\u2580");
}

}  // namespace
