// How the picture is scaled: area-weighted means, rounded. Expected values are worked
// out by hand from the definitions in the cases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/terminal/box_filter.h"

namespace {

using hosts::BoxFilter;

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

}  // namespace
