// The DAC as a host's pixels.
#include <gtest/gtest.h>

#include "hosts/shared/colours.h"

namespace {

TEST(ColourTable, FollowsEveryChangeOfTheDac) {
  hosts::ColourTable table;
  machine::Palette dac{};
  dac[1] = {63, 63, 0};
  EXPECT_EQ(table.pixels(dac)[1], 0xFFFF00u);
  dac[1] = {63, 0, 42};
  EXPECT_EQ(table.pixels(dac)[1], 0xFF00AAu);
  // The same DAC in another format: red, green and blue where that format keeps them.
  EXPECT_EQ(table.pixels(dac, hosts::PixelFormat{0, 8, 16})[1], 0xAA00FFu);
}

}  // namespace
