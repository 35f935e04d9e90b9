// Sixel images decoded again by a small decoder of the format: every pixel of the
// picture as the screen shows it, at the colour precision sixel has (percent), and the
// margins black.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "hosts/record/record.h"
#include "hosts/terminal/sixel.h"
#include "machine/machine.h"
#include "torvex.h"

namespace {

struct Decoded {
  int width = 0, height = 0;  // from the raster attributes
  std::vector<uint32_t> rgb;  // 0xRRGGBB, or 0xFF000000 where no sixel set the pixel
  int definitions = 0;
};

int number(const std::string& s, size_t& i) {
  int v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') v = v * 10 + (s[i++] - '0');
  return v;
}

Decoded decode(const std::string& s) {
  Decoded d;
  size_t i = s.find('q');
  EXPECT_EQ(s.substr(0, 2), "\x1bP");
  EXPECT_EQ(s.substr(s.size() - 2), "\x1b\\");
  i++;
  EXPECT_EQ(s[i], '"');
  i++;
  number(s, i);
  i++;
  number(s, i);
  i++;
  d.width = number(s, i);
  i++;
  d.height = number(s, i);
  d.rgb.assign(size_t(d.width) * size_t(d.height), 0xFF000000);
  std::map<int, uint32_t> colours;
  int colour = 0, x = 0, y = 0;
  const size_t end = s.size() - 2;
  while (i < end) {
    char c = s[i];
    if (c == '#') {
      i++;
      colour = number(s, i);
      if (s[i] == ';') {
        std::vector<int> p;
        while (s[i] == ';') {
          i++;
          p.push_back(number(s, i));
        }
        EXPECT_EQ(p.size(), 4u);
        EXPECT_EQ(p[0], 2);  // RGB
        auto level = [](int percent) { return uint32_t((percent * 255 + 50) / 100); };
        colours[colour] = level(p[1]) << 16 | level(p[2]) << 8 | level(p[3]);
        d.definitions++;
      }
      continue;
    }
    int repeat = 1;
    if (c == '!') {
      i++;
      repeat = number(s, i);
      c = s[i];
    }
    i++;
    if (c == '$') {
      x = 0;
    } else if (c == '-') {
      x = 0;
      y += 6;
    } else {
      EXPECT_TRUE(c >= '?' && c <= '~') << int(c);
      int bits = c - '?';
      for (int r = 0; r < repeat; r++, x++) {
        for (int k = 0; k < 6; k++) {
          if (!(bits >> k & 1)) continue;
          EXPECT_LT(x, d.width);
          EXPECT_LT(y + k, d.height);
          if (x < d.width && y + k < d.height) {
            EXPECT_TRUE(colours.count(colour)) << "register " << colour << " not defined";
            d.rgb[size_t(y + k) * d.width + x] = colours[colour];
          }
        }
      }
    }
  }
  return d;
}

// The colour a decoder gives for an 8-bit level: the nearest percent, back to 8 bits.
uint32_t through_percent(machine::Rgb c) {
  auto q = [](int v) { return uint32_t(((v * 100 + 127) / 255 * 255 + 50) / 100); };
  return q(c.r) << 16 | q(c.g) << 8 | q(c.b);
}

struct Frame {
  std::vector<uint8_t> pixels;
  machine::Palette palette;
};

// The fire 300 refreshes in.
const Frame& fire() {
  static const Frame frame = [] {
    Frame f;
    hosts::RecordHost host(300, [&](const machine::Screen& s) {
      f.pixels.assign(s.pixels, s.pixels + machine::screen_size);
      f.palette = *s.palette;
    });
    machine::Machine(host).run(program::main);
    return f;
  }();
  return frame;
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

}  // namespace
