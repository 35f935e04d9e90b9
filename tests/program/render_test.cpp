// The height table and the block interpolation, checked against published figures.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "program/heat/heat_volume.h"
#include "program/render/render.h"
#include "reference/reference.h"

namespace {

using program::page;
using program::torvex;

// Renders the front of a volume holding only what `fill` puts into it.
class Render : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(torvex, 0, sizeof torvex);
    // The filler differs from the 0 of a cold pixel, so a pixel that was never drawn cannot pass
    // for a black one.
    std::memset(page, 0xEE, sizeof page);
  }
  static void draw() {
    // The order matters: interpolate() takes its corners from h_table, which upgrade_table() fills
    // from torvex, so swapping them would draw the previous heights.
    program::upgrade_table();
    program::interpolate();
  }
  // Heat of h_table entry (row i, column j), that is of cell 81 (i + 1) + j.
  static void heat(int i, int j, int h) { torvex[81 * (i + 1) + j] = uint8_t(h); }
  static int pixel(int line, int column) { return page[320 * line + column]; }
};

// A block's corners (h00, h01, h10, h11) and its sixteen indices, line by line.
struct BlockCase {
  // Heats 0 to 255, stored as signed heights of heat times 256. Differences wrap at 16 bits, so 0
  // to 200 is a step down of 14336, not a step up of 51200.
  std::array<int, 4> corners;
  // An index is the interpolated height divided by 128, rounded down, modulo 256. From 0 to 200 a
  // quarter step is -3584, which gives 0, -28, -56, -84, stored as 0, 228, 200, 172.
  std::array<int, 16> indices;
};

// GoogleTest finds this by argument-dependent lookup and prints the corners in a failure message
// instead of the raw bytes of the struct.
void PrintTo(const BlockCase& c, std::ostream* os) {
  *os << c.corners[0] << " " << c.corners[1] << " " << c.corners[2] << " " << c.corners[3];
}

// Render already derives from Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class Block : public Render, public ::testing::WithParamInterface<BlockCase> {};

// Block (iy, ix) = (10, 20): its corners are h_table entries (10, 20), (10, 21),
// (11, 20), (11, 21); every other heat 0 only touches the blocks around it.
TEST_P(Block, Indices) {
  const BlockCase& c = GetParam();
  heat(10, 20, c.corners[0]);
  heat(10, 21, c.corners[1]);
  heat(11, 20, c.corners[2]);
  heat(11, 21, c.corners[3]);
  draw();
  // Both pictures of the block are built as text, so one failure shows all sixteen indices with a
  // slash after each pixel line.
  std::string got, want;
  for (int line = 0; line < 4; line++) {
    for (int x = 0; x < 4; x++) {
      got += std::to_string(pixel(40 + line, 80 + x)) + " ";
      want += std::to_string(c.indices[4 * line + x]) + " ";
    }
    got += "/ ";
    want += "/ ";
  }
  EXPECT_EQ(got, want);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Interpolation, Block,
    ::testing::Values(
        BlockCase{{0, 4, 8, 12}, {0, 2, 4, 6, 4, 6, 8, 10, 8, 10, 12, 14, 12, 14, 16, 18}},
        BlockCase{{130, 134, 138, 142},
                  {4, 6, 8, 10, 8, 10, 12, 14, 12, 14, 16, 18, 16, 18, 20, 22}},
        // Across the sign of the stored heights, and from 255 up to 0.
        BlockCase{{127, 128, 127, 128},
                  {254, 254, 255, 255, 254, 254, 255, 255, 254, 254, 255, 255, 254, 254,
                   255, 255}},
        BlockCase{{127, 127, 128, 128},
                  {254, 254, 254, 254, 254, 254, 254, 254, 255, 255, 255, 255, 255, 255,
                   255, 255}},
        BlockCase{{255, 0, 255, 0},
                  {254, 254, 255, 255, 254, 254, 255, 255, 254, 254, 255, 255, 254, 254,
                   255, 255}},
        BlockCase{{0, 255, 0, 255},
                  {0, 255, 255, 254, 0, 255, 255, 254, 0, 255, 255, 254, 0, 255, 255, 254}},
        // A difference of 128 or more runs the other way round.
        BlockCase{{0, 200, 0, 200},
                  {0, 228, 200, 172, 0, 228, 200, 172, 0, 228, 200, 172, 0, 228, 200, 172}},
        BlockCase{{0, 128, 0, 128},
                  {0, 192, 128, 64, 0, 192, 128, 64, 0, 192, 128, 64, 0, 192, 128, 64}},
        BlockCase{{128, 0, 128, 0},
                  {0, 192, 128, 64, 0, 192, 128, 64, 0, 192, 128, 64, 0, 192, 128, 64}},
        BlockCase{{0, 127, 0, 127},
                  {0, 63, 127, 190, 0, 63, 127, 190, 0, 63, 127, 190, 0, 63, 127, 190}},
        BlockCase{{100, 100, 250, 250},
                  {200, 200, 200, 200, 147, 147, 147, 147, 94, 94, 94, 94, 41, 41, 41, 41}},
        // Each pixel line picks its own direction round the circle.
        BlockCase{{10, 200, 60, 90},
                  {20, 243, 210, 177, 45, 248, 195, 142, 70, 125, 180, 235, 95, 130, 165,
                   200}},
        BlockCase{{0, 64, 64, 0}, {0, 32, 64, 96, 32, 48, 64, 80, 64, 64, 64, 64, 96, 80, 64, 48}}),
    [](const auto& p) {
      const auto& h = p.param.corners;
      // Test names may hold only letters, digits and underscores and must differ, so no two cases
      // may share the same four corners.
      return "corners_" + std::to_string(h[0]) + "_" + std::to_string(h[1]) + "_" +
             std::to_string(h[2]) + "_" + std::to_string(h[3]);
    });
// clang-format on

TEST_F(Render, AllZeroHeatGivesAnAllZeroPicture) {
  draw();
  for (int i = 0; i < 64000; i++) ASSERT_EQ(page[i], 0) << i;
  // The picture ends at byte 64000. A store running past it would overwrite the filler from SetUp.
  for (int i = 64000; i < 65535; i++) ASSERT_EQ(page[i], 0xEE) << "byte " << i << " written";
}

TEST_F(Render, UniformHeatGivesTwiceTheHeat) {
  // Pairs of heat and expected index, modulo 256: 200 gives 400 - 256 = 144, and 128 gives exactly
  // 0.
  const int cases[][2] = {{50, 100}, {127, 254}, {128, 0}, {200, 144}, {255, 254}};
  for (const auto& c : cases) {
    // These are the 51 rows of 81 cells that h_table is filled from, cells 81 to 4211. The last of
    // them is already row 0 of slice 1.
    std::memset(torvex + 81, c[0], 4131);
    draw();
    for (int i = 0; i < 64000; i++) ASSERT_EQ(page[i], c[1]) << "heat " << c[0] << " pixel " << i;
  }
}

// The program's height table and the plain one.
TEST_F(Render, HeightsAreHeatInTheHighByteReadSigned) {
  auto m = std::make_unique<reference::State>();
  for (uint8_t* cells : {torvex, m->torvex}) {
    // Cells 81 and 4211 are the first and last ones copied, to entries 0 and 4130. As a signed
    // height, 200 * 256 = 51200 reads as 51200 - 65536 = -14336.
    cells[81] = 200;
    cells[4211] = 127;
    cells[80] = 99;  // row 0 of the front slice: not copied
  }
  program::upgrade_table();
  reference::upgrade_table(*m);
  for (const int16_t* table : {program::h_table, m->h_table}) {
    SCOPED_TRACE(table == program::h_table ? "program" : "plain");
    EXPECT_EQ(table[0], -14336);
    EXPECT_EQ(table[4130], 32512);
    EXPECT_EQ(table[1], 0);
  }
}

TEST_F(Render, GridPointsAreTwiceTheirHeat) {
  for (int i = 0; i < 51; i++) {
    for (int j = 0; j < 81; j++) heat(i, j, (i * 37 + j * 11) % 256);
  }
  draw();
  // Table row 50 and column 80 have no pixel of their own; they only close the last blocks, so the
  // loops stop one short of the table.
  for (int i = 0; i < 50; i++) {
    for (int j = 0; j < 80; j++) {
      ASSERT_EQ(pixel(4 * i, 4 * j), (2 * ((i * 37 + j * 11) % 256)) % 256) << i << "," << j;
    }
  }
}

TEST_F(Render, OneHotInteriorPointLightsItsSevenBySevenSquare) {
  heat(20, 40, 64);
  draw();
  int lit = 0;
  for (int y = 0; y < 200; y++) {
    for (int x = 0; x < 320; x++) {
      int p = y - 80, q = x - 160;
      // The weight falls linearly to 0 at distance 4 along each axis. The centre is 8 * 4 * 4 =
      // 128, twice the heat of 64, and the outermost corners are 8 * 1 * 1 = 8.
      int expected =
          std::abs(p) < 4 && std::abs(q) < 4 ? 8 * (4 - std::abs(p)) * (4 - std::abs(q)) : 0;
      ASSERT_EQ(pixel(y, x), expected) << y << "," << x;
      lit += expected != 0;
    }
  }
  EXPECT_EQ(lit, 49);
}

TEST_F(Render, HotPointInTheTopRowLightsHalfASquare) {
  heat(0, 40, 64);
  draw();
  int lit = 0;
  for (int i = 0; i < 64000; i++) lit += page[i] != 0;
  // No blocks lie above the top row, so only 4 of the 7 lines remain: 4 * 7 = 28.
  EXPECT_EQ(lit, 28);
  const int line0[] = {32, 64, 96, 128, 96, 64, 32};
  for (int k = 0; k < 7; k++) EXPECT_EQ(pixel(0, 157 + k), line0[k]);
}

TEST_F(Render, WhatTheWindowOfTheVolumeShows) {
  struct Case {
    const char* where;
    int cell;
    // Both ends are inclusive. Each case narrows one axis and leaves the other at the full screen.
    int lines_from, lines_to, columns_from, columns_to;  // the pixels it may change
  };
  // Cell 4131 + 40 is table row 50, the lower edge of the last blocks. It has no weight on their
  // first line, 196, so the change starts at 197. Column 80 likewise starts at 317, not 316.
  const Case cases[] = {
      {"slice 1 row 0", 4131 + 40, 197, 199, 0, 319},
      {"column 80", 81 * 21 + 80, 0, 199, 317, 319},
  };
  for (const Case& c : cases) {
    // draw() does not clear the volume, so without this the heat of the previous case would still
    // show.
    SetUp();
    torvex[c.cell] = 100;
    draw();
    int changed = 0;
    for (int y = 0; y < 200; y++) {
      for (int x = 0; x < 320; x++) {
        if (pixel(y, x) == 0) continue;
        changed++;
        EXPECT_TRUE(y >= c.lines_from && y <= c.lines_to && x >= c.columns_from &&
                    x <= c.columns_to)
            << c.where << ": pixel " << y << "," << x;
      }
    }
    // A blank picture would pass the bounds check above, so at least one pixel must have changed.
    EXPECT_GT(changed, 0) << c.where;
  }
}

TEST_F(Render, RowZeroOfTheFrontSliceNeverShows) {
  std::memset(torvex, 200, 81);
  draw();
  for (int i = 0; i < 64000; i++) ASSERT_EQ(page[i], 0) << i;
}

TEST_F(Render, FirstAndLastPixels) {
  torvex[81] = 37;
  // The next four cells are the corners of the last block, table entries (49, 79), (49, 80), (50,
  // 79) and (50, 80).
  torvex[4129] = 8;
  torvex[4130] = 16;
  torvex[4210] = 24;
  torvex[4211] = 32;
  draw();
  EXPECT_EQ(pixel(0, 0), 74);
  // Indices rise by 2 * (16 - 8) / 4 = 4 per column and by 2 * (24 - 8) / 4 = 8 per line.
  const int last_block[16] = {16, 20, 24, 28, 24, 28, 32, 36, 32, 36, 40, 44, 40, 44, 48, 52};
  for (int k = 0; k < 16; k++) EXPECT_EQ(pixel(196 + k / 4, 316 + k % 4), last_block[k]) << k;
  // Line 199, column 319 weighs the four corners by 1, 3, 3 and 9 sixteenths.
  EXPECT_EQ(pixel(199, 319), 2 * (8 * 1 + 16 * 3 + 24 * 3 + 32 * 9) / 16);
}

}  // namespace
