// The half-block picture: where it sits, how it is scaled, which colours and bytes go
// out. Expected values are worked out by hand from the definitions in the cases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/terminal/half_blocks.h"

namespace {

using hosts::BoxFilter;
using hosts::Cell;
using hosts::CellPainter;
using hosts::ColourMode;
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

struct FilterCase {
  const char* name;
  int src_w, src_h, dst_w, dst_h;
  std::vector<int> src, want;  // RGB triples, rows from the top
};

class Filter : public testing::TestWithParam<FilterCase> {};

TEST_P(Filter, AreaWeightedMeanRounded) {
  const FilterCase& c = GetParam();
  std::vector<uint8_t> src(c.src.begin(), c.src.end());
  std::vector<uint8_t> dst(c.want.size(), 0xAA);
  BoxFilter(c.src_w, c.src_h, c.dst_w, c.dst_h).apply(src.data(), dst.data());
  EXPECT_EQ(std::vector<int>(dst.begin(), dst.end()), c.want);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Small, Filter,
    testing::Values(
        FilterCase{"same_size", 2, 1, 2, 1, {1, 2, 3, 250, 251, 252}, {1, 2, 3, 250, 251, 252}},
        // Three pixels onto two: each output takes 2/3 of its outer pixel and 1/3 of the
        // middle one: (2*0 + 90)/3 = 30, (90 + 2*180)/3 = 150.
        FilterCase{"three_to_two_across", 3, 1, 2, 1,
                   {0, 30, 255, 90, 60, 0, 180, 90, 0}, {30, 40, 170, 150, 80, 0}},
        FilterCase{"three_to_two_down", 1, 3, 1, 2,
                   {0, 30, 255, 90, 60, 0, 180, 90, 0}, {30, 40, 170, 150, 80, 0}},
        // Two pixels onto three: the middle one straddles both halves.
        FilterCase{"two_to_three", 2, 1, 3, 1, {0, 0, 0, 60, 90, 255},
                   {0, 0, 0, 30, 45, 128, 60, 90, 255}},
        // 2x2 onto 1: quarters of 0 or 1; a half rounds up.
        FilterCase{"rounding", 2, 2, 1, 1,
                   {0, 1, 1, 1, 0, 1, 0, 0, 1, 1, 0, 0}, {1, 0, 1}},
        FilterCase{"one_onto_many", 1, 1, 3, 2, {7, 8, 9},
                   {7, 8, 9, 7, 8, 9, 7, 8, 9, 7, 8, 9, 7, 8, 9, 7, 8, 9}}),
    [](const testing::TestParamInfo<FilterCase>& p) { return std::string(p.param.name); });
// clang-format on

struct MeanCase {
  int count, value, rest, want;  // `count` of the 64000 pixels are `value`, the rest `rest`
};

class FullScreenMean : public testing::TestWithParam<MeanCase> {};

TEST_P(FullScreenMean, RoundsHalfUpAtEveryEdge) {
  const MeanCase& c = GetParam();
  std::vector<uint8_t> src(320 * 200 * 3, uint8_t(c.rest));
  for (int i = 0; i < c.count * 3; i++) src[i] = uint8_t(c.value);
  std::vector<uint8_t> dst(3);
  BoxFilter(320, 200, 1, 1).apply(src.data(), dst.data());
  EXPECT_EQ(std::vector<int>(dst.begin(), dst.end()), std::vector<int>(3, c.want));
}

// The mean is rest + count * (value - rest) / 64000; .5 rounds up.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Halves, FullScreenMean,
                         testing::Values(MeanCase{31999, 1, 0, 0}, MeanCase{32000, 1, 0, 1},
                                         MeanCase{32000, 254, 255, 255},
                                         MeanCase{32001, 254, 255, 254},
                                         MeanCase{64000, 255, 0, 255},
                                         MeanCase{31999, 255, 0, 127},
                                         MeanCase{32000, 255, 0, 128}),
                         [](const testing::TestParamInfo<MeanCase>& p) {
                           const MeanCase& c = p.param;
                           return std::to_string(c.count) + "_of_" + std::to_string(c.value) +
                                  "_on_" + std::to_string(c.rest);
                         });
// clang-format on

TEST(Filter, FullScreenCheckerboardHalvesIsMidGrey) {
  // 0 and 255 in alternate pixels; 2x2 blocks average 127.5, which rounds to 128.
  std::vector<uint8_t> src(320 * 200 * 3);
  for (int y = 0; y < 200; y++) {
    for (int x = 0; x < 320; x++) {
      for (int c = 0; c < 3; c++) src[(y * 320 + x) * 3 + c] = (x + y) % 2 ? 255 : 0;
    }
  }
  std::vector<uint8_t> dst(160 * 100 * 3);
  BoxFilter(320, 200, 160, 100).apply(src.data(), dst.data());
  for (uint8_t v : dst) ASSERT_EQ(v, 128);
}

TEST(Filter, FullScreenEdgeOnto133Columns) {
  // Left half black, right half white, onto 133 columns: output column o covers input
  // [o*320/133, (o+1)*320/133). Column 66 covers 158.8 to 161.2, half of each colour;
  // all others lie on one side of x = 160.
  std::vector<uint8_t> src(320 * 200 * 3);
  for (int y = 0; y < 200; y++) {
    for (int x = 160; x < 320; x++) {
      for (int c = 0; c < 3; c++) src[(y * 320 + x) * 3 + c] = 255;
    }
  }
  std::vector<uint8_t> dst(133 * 100 * 3);
  BoxFilter(320, 200, 133, 100).apply(src.data(), dst.data());
  for (int y = 0; y < 100; y++) {
    for (int x = 0; x < 133; x++) {
      int want = x < 66 ? 0 : x == 66 ? 128 : 255;
      ASSERT_EQ(dst[(y * 133 + x) * 3], want) << x << "," << y;
    }
  }
}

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
