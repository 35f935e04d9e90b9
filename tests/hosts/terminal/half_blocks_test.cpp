// The half-block picture: which colours and bytes go out for the emulated screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/terminal/half_blocks.h"

namespace {

using hosts::ColourMode;

TEST(HalfBlocks, PaletteLevelsToEightBitColours) {
  // Every pixel index 1, which the DAC holds as 63, 63, 0: band yellow, 255, 255, 0.
  std::vector<uint8_t> pixels(64000, 1);
  machine::Palette palette{};
  palette[1] = {63, 63, 0};
  hosts::HalfBlocks picture(ColourMode::direct);
  std::string out;
  picture.resize(hosts::TerminalSize{4, 1}, out);  // three cells, two pixels down
  picture.draw(machine::Screen{pixels.data(), &palette, 0}, out);
  EXPECT_EQ(out, "\x1b[0m\x1b[2J\x1b[1;1H\x1b[48;2;255;255;0m   ");
}

TEST(HalfBlocks, OddHeightLeavesTheLastLowerHalfBlack) {
  std::vector<uint8_t> pixels(64000, 7);
  machine::Palette palette{};
  palette[7] = {32, 16, 1};  // 130, 65, 4
  hosts::HalfBlocks picture(ColourMode::direct);
  std::string out;
  picture.resize(hosts::TerminalSize{1, 1}, out);  // one pixel: the upper half of the one cell
  out.clear();
  picture.draw(machine::Screen{pixels.data(), &palette, 0}, out);
  EXPECT_EQ(out, "\x1b[1;1H\x1b[38;2;130;65;4;48;2;0;0;0m\u2580");
}

TEST(HalfBlocks, NoRoomDrawsNothing) {
  std::vector<uint8_t> pixels(64000, 1);
  machine::Palette palette{};
  hosts::HalfBlocks picture(ColourMode::direct);
  std::string out;
  picture.resize(hosts::TerminalSize{0, 0}, out);
  out.clear();
  picture.draw(machine::Screen{pixels.data(), &palette, 0}, out);
  EXPECT_EQ(out, "");
}

}  // namespace
