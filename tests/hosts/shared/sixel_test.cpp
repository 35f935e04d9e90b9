// Sixel images decoded again by a small decoder of the format: every pixel of the
// picture as the screen shows it, at the colour precision sixel has (percent), and the
// margins black.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "hosts/shared/sixel.h"
#include "tests/hosts/shared/sixel_decoder.h"

namespace {

using testing::sixel::decode;
using testing::sixel::Decoded;
using testing::sixel::fire;
using testing::sixel::Frame;

// The colour a decoder gives for an 8-bit level: the nearest percent, back to 8 bits.
uint32_t through_percent(machine::Rgb c) {
  auto q = [](int v) { return uint32_t(((v * 100 + 127) / 255 * 255 + 50) / 100); };
  return q(c.r) << 16 | q(c.g) << 8 | q(c.b);
}

// Every DAC entry a colour of its own, each used in stripes.
Frame all_colours() {
  Frame f;
  for (int i = 0; i < 256; i++) {
    f.palette[size_t(i)] = {uint8_t(i & 63), uint8_t((i >> 6) * 21), uint8_t(63 - (i & 63))};
  }
  for (int p = 0; p < machine::screen_size; p++) f.pixels.push_back(uint8_t(p * 7 + p / 320));
  return f;
}

struct Place {
  const char* name;
  int left, top, width, height;
};

class Encoded : public testing::TestWithParam<Place> {};

void check(const Frame& f, const Place& at) {
  hosts::SixelPicture picture;
  picture.place(at.left, at.top, at.width, at.height);
  std::string out;
  picture.encode(machine::Screen{f.pixels.data(), &f.palette, 1}, out);
  Decoded d = decode(out);
  ASSERT_EQ(d.width, at.left + at.width);
  ASSERT_EQ(d.height, at.top + at.height);
  const machine::RgbPalette rgb = machine::to_rgb(f.palette);
  int wrong = 0;
  for (int y = 0; y < d.height; y++) {
    for (int x = 0; x < d.width; x++) {
      uint32_t want = 0;  // black in the margins
      if (x >= at.left && y >= at.top) {
        int sx = (x - at.left) * 320 / at.width, sy = (y - at.top) * 200 / at.height;
        want = through_percent(rgb[f.pixels[size_t(sy * 320 + sx)]]);
      }
      if (d.rgb[size_t(y) * d.width + x] != want && wrong++ < 5) {
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex
                      << d.rgb[size_t(y) * d.width + x] << ", want " << want;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST_P(Encoded, DecodesToTheScreenScaled) {
  check(fire(), GetParam());
  check(all_colours(), GetParam());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Sizes, Encoded,
    testing::Values(Place{"one_to_one", 0, 0, 320, 200}, Place{"three_times", 0, 0, 960, 600},
                    // xterm's 80x24 text area less its last row, centred; mlterm's.
                    Place{"xterm", 34, 0, 416, 299}, Place{"mlterm", 96, 0, 608, 437},
                    Place{"smaller", 5, 3, 133, 100}, Place{"one_pixel", 0, 0, 1, 1}),
    [](const testing::TestParamInfo<Place>& p) { return p.param.name; });
// clang-format on

TEST(Sixel, OneRegisterForEachColourInUse) {
  // The band palette's 256 entries hold 64 levels; a frame of the fire uses some of them.
  const Frame& f = fire();
  const machine::RgbPalette rgb = machine::to_rgb(f.palette);
  std::map<uint32_t, int> used;
  for (uint8_t p : f.pixels) used[through_percent(rgb[p])]++;
  hosts::SixelPicture picture;
  picture.place(0, 0, 320, 200);
  std::string out;
  picture.encode(machine::Screen{f.pixels.data(), &f.palette, 1}, out);
  EXPECT_EQ(decode(out).definitions, int(used.size()));
  EXPECT_LE(used.size(), 64u);
  // And black once more for margins, unless the picture has it.
  Frame stripes = all_colours();
  picture.place(1, 0, 320, 200);
  out.clear();
  picture.encode(machine::Screen{stripes.pixels.data(), &stripes.palette, 1}, out);
  EXPECT_EQ(decode(out).definitions, 257);
}

}  // namespace
