// A small decoder of sixel images for the tests: every pixel as a terminal would set it,
// and the fire as the screen shows it 300 refreshes in.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "hosts/record/record.h"
#include "machine/machine.h"
#include "program/torvex.h"

namespace testing::sixel {

// Turns a sixel string back into an RGB picture, so that an encoder's output can be compared pixel
// by pixel, and supplies a real frame to encode. The decoder reads the size from the raster
// attributes, then walks the data once, carrying the current colour register and pen position from
// command to command. Malformed input shows up as failed gtest expectations, not as an error
// result.
struct Decoded {
  int width = 0, height = 0;  // from the raster attributes
  std::vector<uint32_t> rgb;  // 0xRRGGBB, or 0xFF000000 where no sixel set the pixel
  // Counts each definition met, so a register defined twice counts twice.
  int definitions = 0;
};

// Leaves i on the first character that is not a digit; with no digits there it returns 0 and i
// stays put.
inline int number(const std::string& s, size_t& i) {
  int v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') v = v * 10 + (s[i++] - '0');
  return v;
}

inline Decoded decode(const std::string& s) {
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
  // Stops short of the two-byte terminator, ESC and backslash.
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
        // Percent to 8 bits, rounded to nearest: 50 gives (12750 + 50) / 100 = 128.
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
      // Six pixels, lowest bit at the top: '@' is 1, the top pixel alone, and '~' is 63, all six.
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

struct Frame {
  std::vector<uint8_t> pixels;
  machine::Palette palette;
};

// The fire 300 refreshes in.
inline const Frame& fire() {
  static const Frame frame = [] {
    Frame f;
    // Pixels and palette are copied on each call, so the last screen handed over is the one kept.
    hosts::RecordHost host(300, [&](const machine::Screen& s) {
      f.pixels.assign(s.pixels, s.pixels + machine::screen_size);
      f.palette = *s.palette;
    });
    machine::Machine(host).run(program::main);
    return f;
  }();
  return frame;
}

}  // namespace testing::sixel
