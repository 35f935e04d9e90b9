// The sixel encoder in a terminal: where the picture goes in the text area, and that the
// image, margins and all, is never larger than the terminal takes.
#include <gtest/gtest.h>

#include <string>

#include "hosts/terminal/sixel_encoder.h"
#include "tests/hosts/shared/sixel_decoder.h"

namespace {

using testing::sixel::decode;
using testing::sixel::Decoded;
using testing::sixel::fire;
using testing::sixel::Frame;

// The image drawn for a terminal of `size`.
Decoded image(const hosts::TerminalSize& size) {
  hosts::SixelEncoder encoder;
  std::string out;
  encoder.resize(size, out);
  const Frame& f = fire();
  out.clear();
  encoder.draw(machine::Screen{f.pixels.data(), &f.palette, 1}, out);
  return decode(out);
}

// The first column and row that the fire lights: where the picture begins.
std::pair<int, int> picture_corner(const Decoded& d) {
  int left = d.width, top = d.height;
  for (int y = 0; y < d.height; y++) {
    for (int x = 0; x < d.width; x++) {
      uint32_t c = d.rgb[size_t(y) * size_t(d.width) + size_t(x)];
      if (c != 0 && c != 0xFF000000) {
        left = std::min(left, x);
        top = std::min(top, y);
      }
    }
  }
  return {left, top};
}

TEST(SixelEncoder, PictureCentredInTheTextAreaAboveItsLastRow) {
  hosts::SixelEncoder encoder;
  std::string out;
  // xterm -ti vt340 at 80x24: 484x316, its largest image 480x312.
  encoder.resize(hosts::TerminalSize{80, 24, 484, 316, 480, 312}, out);
  EXPECT_NE(out.find("\x1b[?80h"), std::string::npos);  // sixel display mode
  const Frame& f = fire();
  out.clear();
  encoder.draw(machine::Screen{f.pixels.data(), &f.palette, 1}, out);
  Decoded d = decode(out);
  // Cells of 6x13 (the 4 pixels more are its border): 23 rows of 13 are 299, 4:3 of
  // that is 399 wide, centred in 480.
  EXPECT_EQ(d.height, 299);
  EXPECT_EQ(d.width, 40 + 399);
  // Nothing new, nothing sent.
  out.clear();
  encoder.draw(machine::Screen{f.pixels.data(), &f.palette, 1}, out);
  EXPECT_EQ(out, "");
}

// xterm -ti vt340 with its 6x13 cells and a border of 2 pixels each side, maximised and
// large: the image (its black margins left and above included) within the largest the
// terminal takes, which it drops whole otherwise; the picture the largest 4:3 within
// that and the text area above its last row.
struct Case {
  const char* name;
  hosts::TerminalSize size;
  int image_w, image_h;  // margins included
  int left, top;         // the margins
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SixelLimit : public testing::TestWithParam<Case> {};

TEST_P(SixelLimit, ImageWithinTheLargestTheTerminalTakes) {
  const Case& c = GetParam();
  Decoded d = image(c.size);
  EXPECT_EQ(d.width, c.image_w);
  EXPECT_EQ(d.height, c.image_h);
  auto [left, top] = picture_corner(d);
  EXPECT_EQ(left, c.left);
  EXPECT_EQ(top, c.top);
}

INSTANTIATE_TEST_SUITE_P(
    Xterm, SixelLimit,
    testing::Values(
        // 1020x741 of text area: a 988x741 picture, 16 columns from the left if centred,
        // is 1004 wide; 12 keep it at 1000.
        Case{"w170x58", {170, 58, 1024, 758, 1000, 988}, 1000, 741, 12, 0},
        // 1080x975: 1000 wide at most, so 1000x750, 112 rows down (centred).
        Case{"w180x76", {180, 76, 1084, 992, 1000, 1000}, 1000, 862, 0, 112},
        Case{"w210x76", {210, 76, 1264, 992, 1000, 1000}, 1000, 862, 0, 112},
        // Not saying: xterm's default of 1000x1000.
        Case{"w210x76_unsaid", {210, 76, 1264, 992, 0, 0}, 1000, 862, 0, 112},
        // 1200x1287: 1000x750, centred 268 rows down would end at 1018; 250.
        Case{"w200x100", {200, 100, 1204, 1304, 1000, 1000}, 1000, 1000, 0, 250},
        // 960x741 fits: 960x720, centred, 10 rows down.
        Case{"w160x58", {160, 58, 964, 758, 1000, 988}, 960, 730, 0, 10}),
    [](const testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

}  // namespace
