// The ASCII picture: one pixel a cell as a coloured space, placed as the half-block one.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "hosts/terminal/space_cells.h"

namespace {

using hosts::ColourMode;

TEST(SpaceCells, OnePixelACellAsASpaceOnItsColour) {
  // Red above, blue below: 200 lines onto three rows, the middle one half of each.
  std::vector<uint8_t> pixels(64000, 1);
  std::fill(pixels.begin() + 100 * 320, pixels.end(), 2);
  machine::Palette palette{};
  palette[1] = {63, 0, 0};
  palette[2] = {0, 0, 63};
  hosts::SpaceCells picture(ColourMode::direct);
  std::string out;
  picture.resize(hosts::TerminalSize{8, 3}, out);  // 4:3 as 8 cells by 6 half cells
  picture.draw(machine::Screen{pixels.data(), &palette, 0}, out);
  EXPECT_EQ(out,
            "\x1b[0m\x1b[2J"
            "\x1b[1;1H\x1b[48;2;255;0;0m        "
            "\x1b[2;1H\x1b[48;2;128;0;128m        "
            "\x1b[3;1H\x1b[48;2;0;0;255m        ");
}

TEST(SpaceCells, CentredAsTheHalfBlockPicture) {
  std::vector<uint8_t> pixels(64000, 1);
  machine::Palette palette{};
  palette[1] = {63, 63, 0};
  hosts::SpaceCells picture(ColourMode::indexed256);
  std::string out;
  // 4:3 in 12x2: 5 cells by 4 half cells, from column 4 (0-based 3), two rows.
  picture.resize(hosts::TerminalSize{12, 2}, out);
  out.clear();
  picture.draw(machine::Screen{pixels.data(), &palette, 0}, out);
  EXPECT_EQ(out, "\x1b[1;4H\x1b[48;5;226m     \x1b[2;4H     ");
}

// Whatever the picture, every byte is ASCII: no glyph but the space.
TEST(SpaceCells, SendsNoByteAbove127) {
  std::mt19937 random(13);
  machine::Palette palette{};
  for (auto& entry : palette) {
    entry = {uint8_t(random() % 64), uint8_t(random() % 64), uint8_t(random() % 64)};
  }
  std::vector<uint8_t> pixels(64000);
  for (ColourMode mode : {ColourMode::direct, ColourMode::indexed256}) {
    for (hosts::TerminalSize size :
         {hosts::TerminalSize{80, 24}, hosts::TerminalSize{1, 1}, hosts::TerminalSize{333, 97}}) {
      hosts::SpaceCells picture(mode);
      std::string out;
      picture.resize(size, out);
      for (int frame = 0; frame < 4; frame++) {
        for (uint8_t& p : pixels) p = uint8_t(random() % (frame + 2));
        picture.draw(machine::Screen{pixels.data(), &palette, 0}, out);
      }
      for (char c : out) {
        ASSERT_LT(static_cast<unsigned char>(c), 128) << size.cols << "x" << size.rows;
      }
    }
  }
}

}  // namespace
