// The picture drawn at window sizes: every source pixel shows, at the 4:3 shape, with
// no pixel of the window outside the picture's rows touched.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "hosts/shared/nearest_scale.h"
#include "machine/vga.h"

namespace {

struct Size {
  int width, height;
  std::set<int> column_widths;  // window columns per source column
  std::set<int> line_heights;   // window lines per source line
};

// 320 x 200 at k times the width and 1.2 k times the height.
const Size sizes[] = {
    {320, 200, {1}, {1}},        // the texture, unscaled
    {640, 480, {2}, {2, 3}},     // 2.4 lines
    {960, 720, {3}, {3, 4}},     // 3.6 lines
    {1280, 960, {4}, {4, 5}},    // 4.8 lines
    {1600, 1200, {5}, {6}},      // 6 lines
    {500, 375, {1, 2}, {1, 2}},  // a window the picture does not fill evenly
};

TEST(WindowScale, EverySourcePixelShowsAsABlock) {
  std::array<uint32_t, 256> identity;
  for (int i = 0; i < 256; i++) identity[i] = uint32_t(i);
  // Each source pixel holds its line number, so a window line shows where it came from.
  std::array<uint8_t, 64000> picture;
  for (int i = 0; i < 64000; i++) picture[i] = uint8_t(i / 320);
  for (const Size& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
    std::vector<uint16_t> columns = hosts::scale_columns(size.width);
    std::map<int, int> widths;
    for (uint16_t c : columns) widths[c]++;
    ASSERT_EQ(widths.size(), 320u);
    EXPECT_EQ(widths.begin()->first, 0);
    std::set<int> column_widths;
    for (auto [column, count] : widths) column_widths.insert(count);
    EXPECT_EQ(column_widths, size.column_widths);

    // Rows with 8 bytes of padding that must stay as they were.
    int pitch = size.width * 4 + 8;
    std::vector<uint8_t> out(size_t(pitch) * size.height, 0xAB);
    hosts::draw_scaled(picture.data(), identity, columns, size.height, out.data(), pitch);
    std::map<int, int> heights;
    int previous = -1;
    for (int y = 0; y < size.height; y++) {
      const auto* row = reinterpret_cast<const uint32_t*>(out.data() + size_t(y) * pitch);
      for (int x = 1; x < size.width; x++) ASSERT_EQ(row[x], row[0]) << "line " << y;
      ASSERT_GE(int(row[0]), previous) << "line " << y;
      previous = int(row[0]);
      heights[int(row[0])]++;
      for (int b = size.width * 4; b < pitch; b++)
        ASSERT_EQ(out[size_t(y) * pitch + b], 0xAB) << "padding of line " << y;
    }
    ASSERT_EQ(heights.size(), 200u);
    std::set<int> line_heights;
    for (auto [line, count] : heights) line_heights.insert(count);
    EXPECT_EQ(line_heights, size.line_heights);
  }
}

}  // namespace
