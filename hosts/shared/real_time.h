// What every host on a real clock shares: the clock and its waits, the stop signals,
// the DAC as pixels, and the place of the 4:3 picture.
//
// Time is CLOCK_MONOTONIC since the host opened, which is time 0 of the machine. A wait
// sleeps on the host's event source (window events, signals) while the deadline is more
// than a couple of milliseconds off, so that what happens is taken at once, then on the
// clock itself to the absolute deadline, so that a refresh is shown within microseconds
// of its retrace. Nothing spins.
#pragma once

#include <array>
#include <cstdint>

#include "machine/host.h"
#include "machine/vga.h"
#include "platform/stop_signals.h"

namespace hosts {

// CLOCK_MONOTONIC in nanoseconds.
int64_t monotonic_ns();

class RealTimeHost : public machine::Host {
 public:
  RealTimeHost();

  int64_t now() final;
  void wait_until(int64_t t) final;

 protected:
  // Takes what has happened (events, keys, signals) without waiting. May throw Halt.
  virtual void poll() = 0;
  // Sleeps on the host's event source until machine time `t` at most, taking what
  // happens meanwhile. May return early. May throw Halt.
  virtual void sleep(int64_t t) = 0;
  // Sleeps on the clock alone until machine time `t` or a signal.
  void sleep_on_clock(int64_t t);

 private:
  int64_t start_;  // CLOCK_MONOTONIC at time 0
  platform::StopSignals stop_signals_;
};

// A rectangle on an output, in its pixels (or terminal cells).
struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
};

// The largest rectangle of 4:3 shape in a `w` x `h` area of square pixels, centred:
// the height is 3/4 of the width, or the width 4/3 of the height, rounded to nearest;
// at least 1 x 1 in an area of at least 1 x 1. This is how a VGA monitor shows mode
// 13h's 320 x 200, with pixels 1.2 times taller than wide.
Rect fit_4_3(int w, int h);

// Where a pixel's colour components go in a 32-bit pixel.
struct PixelFormat {
  int r_shift, g_shift, b_shift;
  bool operator==(const PixelFormat&) const = default;
};
constexpr PixelFormat xrgb8888{16, 8, 0};  // 0xRRGGBB
// Red, green and blue in memory order, then a fourth byte (ImageData's RGBA), on this
// little-endian machine.
constexpr PixelFormat rgb_bytes{0, 8, 16};

// The DAC's 256 entries as pixels of a format, made again only when the DAC (or the
// format) is not what it was last time.
class ColourTable {
 public:
  const std::array<uint32_t, 256>& pixels(const machine::Palette& palette,
                                          PixelFormat format = xrgb8888);

  // The screen as 24-bit RGB, top line first, at `out`: screen_size * 3 bytes and one
  // more, since each pixel is one 4-byte store whose spare byte the next overwrites.
  void rgb24(const machine::Screen& screen, uint8_t* out);

 private:
  bool valid_ = false;
  machine::Palette palette_{};
  PixelFormat format_ = xrgb8888;
  std::array<uint32_t, 256> pixels_{};
};

}  // namespace hosts
