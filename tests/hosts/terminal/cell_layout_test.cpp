// Where the picture sits in a terminal's cells. Expected values are worked out by hand
// from the definitions in the cases.
#include <gtest/gtest.h>

#include <string>

#include "hosts/terminal/cell_layout.h"

namespace {

using hosts::Layout;

struct FitCase {
  int cols, rows;
  Layout want;  // left, top, width, height (pixels = half cells)
  int width_px = 0, height_px = 0;
};

class Fit : public testing::TestWithParam<FitCase> {};

TEST_P(Fit, KeepsFourByThreeCentred) {
  const FitCase& c = GetParam();
  EXPECT_EQ(hosts::fit_picture(hosts::TerminalSize{c.cols, c.rows, c.width_px, c.height_px}),
            c.want)
      << c.cols << "x" << c.rows << " " << c.width_px << "x" << c.height_px;
}

// A case by the terminal's size: cells, then pixels where it reports them.
std::string fit_name(const testing::TestParamInfo<FitCase>& p) {
  const FitCase& c = p.param;
  std::string name = std::to_string(c.cols) + "x" + std::to_string(c.rows);
  if (c.width_px)
    name += "_" + std::to_string(c.width_px) + "x" + std::to_string(c.height_px) + "px";
  return name;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Terminals, Fit,
    testing::Values(
        // Height-bound: 50 rows give 100 pixels, 4/3 of that is 133.3 -> 133 across.
        FitCase{160, 50, {13, 0, 133, 100}},
        // The terminal's own pixels: xterm's 6x13 cells (484x316 with its border) hold
        // 421x316 pixels of 4:3, 69.6 cells across; 48 half cells down.
        FitCase{80, 24, {5, 0, 70, 48}, 484, 316},
        // mlterm's 10x19: 608x456, 60.8 cells.
        FitCase{80, 24, {9, 0, 61, 48}, 800, 456},
        // tmux's 16x32 is the 2:1 of no pixel size at all.
        FitCase{100, 30, {10, 0, 80, 60}, 1600, 960},
        FitCase{80, 24, {8, 0, 64, 48}},
        FitCase{320, 100, {26, 0, 267, 200}},
        // Width-bound: 40 across give 30 pixels down, 15 rows, centred in 50.
        FitCase{40, 50, {0, 17, 40, 30}},
        // Odd height: 3/4 of 10 is 7.5 -> 8; 4/3 of 8 is 10.7 -> 11, at most 10.
        FitCase{10, 10, {0, 3, 10, 8}},
        FitCase{9, 10, {0, 3, 9, 7}},
        FitCase{4, 1, {0, 0, 3, 2}},
        FitCase{1, 1, {0, 0, 1, 1}},
        FitCase{0, 24, {0, 0, 0, 0}},
        FitCase{80, 0, {0, 0, 0, 0}}),
    fit_name);
// clang-format on

}  // namespace
