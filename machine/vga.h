// A VGA adapter in mode 13h, as far as the program drives it.
//
//   3C8h  DAC write index (write): selects the entry to load, restarts the red, green,
//         blue count.
//   3C9h  DAC data (write): the low 6 bits go to red, then green, then blue of the
//         selected entry; after blue the index moves on (entry 255 wraps to 0). A colour
//         changes at once.
//   3DAh  input status register 1 (read): bit 3 is set during vertical retrace. The
//         other bits read 0.
//   A000h video memory: pixel (x, y) of mode 13h is byte 320*y + x.
//
// Timing is that of the 400-line VGA modes: a 25.175 MHz dot clock, 800 dots a line,
// 449 lines a refresh, so 70.086 refreshes a second. Lines 0 to 399 are scanned out and
// vertical retrace covers lines 412 and 413, about 64 us. Time 0 is the start of line 0
// of the first refresh after power-on.
#pragma once

#include <array>
#include <cstdint>

namespace machine {

// Mode 13h: 320 x 200 pixels, one byte each.
constexpr int screen_width = 320;
constexpr int screen_height = 200;
constexpr int screen_size = screen_width * screen_height;

constexpr int64_t dot_clock_hz = 25'175'000;
constexpr int dots_per_line = 800;
constexpr int lines_per_refresh = 449;
constexpr int retrace_first_line = 412;
constexpr int retrace_lines = 2;
constexpr int64_t dots_per_refresh = int64_t(dots_per_line) * lines_per_refresh;
constexpr double refresh_hz = double(dot_clock_hz) / double(dots_per_refresh);

// Nanoseconds from time 0 to the start of scan line `line` (counted from time 0), and
// the scan line in progress at `ns`.
int64_t line_start_ns(int64_t line);
int64_t line_at(int64_t ns);

// Time at which retrace number `n` (1 for the first) begins and ends.
int64_t retrace_start_ns(int64_t n);
int64_t retrace_end_ns(int64_t n);

using Palette = std::array<std::array<uint8_t, 3>, 256>;  // 6-bit levels, 0 to 63

// The adapter's default 256-colour table, loaded by the mode set to 13h: the sixteen
// text colours, a grey ramp, then 24 hues at three intensities and three saturations.
const Palette& default_palette();

// A 6-bit DAC level as an 8-bit colour component: 0 stays 0, 63 becomes 255.
constexpr uint8_t level_to_8bit(uint8_t v) { return uint8_t((v << 2) | (v >> 4)); }

// A colour as the monitor shows it, 8 bits a component.
struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};
using RgbPalette = std::array<Rgb, 256>;

// The DAC's 256 entries as the monitor shows them.
RgbPalette to_rgb(const Palette& palette);

// What the monitor shows for one refresh: video memory seen through the DAC.
//
// Both pointers are into the live machine: they hold only for the call that hands the
// Screen over (Host::present, Host::mode_changed, Host::stopped). The program writes
// video memory and the DAC as soon as that call returns, so a host that shows the
// picture later keeps a ScreenCopy.
struct Screen {
  const uint8_t* pixels;   // screen_size palette indices, line by line
  const Palette* palette;  // the DAC as it stood
  int64_t refresh;         // retrace number that latched it; 0 for none yet
};

// A Screen kept past the call that handed it over.
struct ScreenCopy {
  std::array<uint8_t, screen_size> pixels{};
  Palette palette{};
  int64_t refresh = 0;

  void copy(const Screen& screen);
  // The same picture as `screen`: its pixels through the same DAC.
  bool shows(const Screen& screen) const;
  Screen view() const { return Screen{pixels.data(), &palette, refresh}; }
};

class Dac {
 public:
  void load(const Palette& p) { entries_ = p; }
  void write_index(uint8_t index) {
    index_ = index;
    component_ = 0;
  }
  void write_data(uint8_t value) {
    entries_[index_][component_] = value & 0x3F;
    if (++component_ == 3) {
      component_ = 0;
      index_++;  // uint8_t: after entry 255 comes entry 0
    }
  }
  const Palette& entries() const { return entries_; }

 private:
  Palette entries_{};
  uint8_t index_ = 0;
  uint8_t component_ = 0;
};

}  // namespace machine
