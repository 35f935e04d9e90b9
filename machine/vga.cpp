#include "machine/vga.h"

#include <cstdint>
#include <cstring>
#include <numeric>

namespace machine {

namespace {
// One line lasts dots_per_line dots of the dot clock: 800 / 25.175 MHz ns, in lowest
// terms 32e6 / 1007 ns. 128-bit products keep the conversion exact for any run length.
constexpr int64_t line_gcd = std::gcd(dots_per_line * int64_t(1'000'000'000), dot_clock_hz);
constexpr int64_t line_num = dots_per_line * int64_t(1'000'000'000) / line_gcd;
constexpr int64_t line_den = dot_clock_hz / line_gcd;
static_assert(line_num == 32'000'000 && line_den == 1'007);
__extension__ typedef __int128 i128;
}  // namespace

// Products fit in 64 bits for the first four days of virtual time, and a division by a
// constant of that width is a multiplication; past that, 128 bits.
int64_t line_start_ns(int64_t line) {
  if (line >= 0 && line < INT64_MAX / line_num) {
    return (line * line_num + line_den - 1) / line_den;  // first whole ns inside the line
  }
  i128 n = i128(line) * line_num;
  return int64_t((n + line_den - 1) / line_den);
}

int64_t line_at(int64_t ns) {
  if (ns >= 0 && ns < INT64_MAX / line_den) return ns * line_den / line_num;
  return int64_t(i128(ns) * line_den / line_num);
}

int64_t retrace_start_ns(int64_t n) {
  return line_start_ns((n - 1) * lines_per_refresh + retrace_first_line);
}

int64_t retrace_end_ns(int64_t n) {
  return line_start_ns((n - 1) * lines_per_refresh + retrace_first_line + retrace_lines);
}

RgbPalette to_rgb(const Palette& palette) {
  RgbPalette out;
  for (int i = 0; i < 256; i++) {
    out[i] = {level_to_8bit(palette[i][0]), level_to_8bit(palette[i][1]),
              level_to_8bit(palette[i][2])};
  }
  return out;
}

void ScreenCopy::copy(const Screen& screen) {
  std::memcpy(pixels.data(), screen.pixels, pixels.size());
  palette = *screen.palette;
  refresh = screen.refresh;
}

bool ScreenCopy::shows(const Screen& screen) const {
  return std::memcmp(pixels.data(), screen.pixels, pixels.size()) == 0 &&
         palette == *screen.palette;
}

const Palette& default_palette() {
  static const Palette table = [] {
    Palette p{};
    const uint8_t text[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                 {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                 {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                 {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    for (int i = 0; i < 16; i++) p[i] = {text[i][0], text[i][1], text[i][2]};
    const uint8_t grey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (int i = 0; i < 16; i++) p[16 + i] = {grey[i], grey[i], grey[i]};
    // Each group walks 24 hues round the colour wheel between a low and a high level,
    // through three steps in between: blue, magenta, red, yellow, green, cyan.
    const uint8_t ramps[9][5] = {{0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
                                 {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
                                 {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
    for (int g = 0; g < 9; g++) {
      const uint8_t* v = ramps[g];
      // One component around the wheel: rising over hues 0 to 4, high to hue 12, falling
      // to hue 16, low after; green runs 8 hues behind red, blue 8 hues ahead.
      auto level = [v](int h) -> uint8_t {
        h = ((h % 24) + 24) % 24;
        if (h < 4) return v[h];
        if (h < 12) return v[4];
        if (h < 16) return v[4 - (h - 12)];
        return v[0];
      };
      for (int h = 0; h < 24; h++) {
        p[32 + 24 * g + h] = {level(h), level(h + 16), level(h + 8)};
      }
    }
    return p;  // entries 248 to 255 stay black
  }();
  return table;
}

}  // namespace machine
