// The nearest of the 256 colours. Expected values are worked out by hand from the cube
// and grey ramp levels.
#include <gtest/gtest.h>

#include <string>

#include "hosts/terminal/colour_mode.h"

namespace {

struct NearestCase {
  int r, g, b, want;
};

class Nearest : public testing::TestWithParam<NearestCase> {};

TEST_P(Nearest, CubeOrGrey) {
  const NearestCase& c = GetParam();
  EXPECT_EQ(hosts::nearest_256(uint8_t(c.r), uint8_t(c.g), uint8_t(c.b)), c.want)
      << c.r << "," << c.g << "," << c.b;
}

// Cube entry 16 + 36r + 6g + b for levels 0, 95, 135, 175, 215, 255; grey 232 + k is
// 8 + 10k.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Colours, Nearest,
    testing::Values(NearestCase{0, 0, 0, 16}, NearestCase{255, 255, 255, 231},
                    NearestCase{255, 255, 0, 226},  // band yellow at its brightest
                    NearestCase{95, 95, 0, 58}, NearestCase{114, 114, 0, 58},
                    NearestCase{116, 116, 0, 100},   // past halfway from 95 to 135
                    NearestCase{200, 100, 0, 166},   // 215, 95, 0
                    NearestCase{135, 135, 135, 102},  // the cube is exact, grey 138 is not
                    NearestCase{128, 128, 128, 244},  // grey 128 exactly
                    NearestCase{8, 8, 8, 232}, NearestCase{238, 238, 238, 255},
                    // 47 red: black is 47 away in red; grey 18 is 29, 18, 18 away.
                    NearestCase{47, 0, 0, 233}),
    [](const testing::TestParamInfo<NearestCase>& p) {
      const NearestCase& c = p.param;
      return "rgb_" + std::to_string(c.r) + "_" + std::to_string(c.g) + "_" + std::to_string(c.b);
    });
// clang-format on

}  // namespace
