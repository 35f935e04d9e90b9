#include "hosts/shared/real_time.h"

#include <sys/prctl.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <ctime>

#include "hosts/shared/stop.h"

namespace hosts {

namespace {

constexpr int64_t ms = 1'000'000;

}  // namespace

int64_t monotonic_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

RealTimeHost::RealTimeHost() {
  // Lets the short sleeps to a retrace edge end within microseconds of it.
  prctl(PR_SET_TIMERSLACK, 1000UL);
  start_ = monotonic_ns();
}

int64_t RealTimeHost::now() { return monotonic_ns() - start_; }

void RealTimeHost::wait_until(int64_t t) {
  for (;;) {
    check_stop_signals();
    poll();
    int64_t left = t - now();
    if (left <= 0) return;
    if (left > 2 * ms) {
      sleep(t - ms);  // at least a millisecond short of `t`
    } else {
      sleep_on_clock(t);
    }
  }
}

void RealTimeHost::sleep_on_clock(int64_t t) {
  int64_t deadline = start_ + t;
  timespec ts{time_t(deadline / 1'000'000'000), long(deadline % 1'000'000'000)};
  // Interrupted by a signal: the caller's loop looks at it.
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
}

Rect fit_4_3(int w, int h) {
  Rect r;
  if (w <= 0 || h <= 0) return r;
  r.h = std::min(h, int((3 * int64_t(w) + 2) / 4));    // 3/4 of the full width, rounded
  r.w = std::min(w, int((8 * int64_t(r.h) + 3) / 6));  // 4/3 of that height, rounded
  r.x = (w - r.w) / 2;
  r.y = (h - r.h) / 2;
  return r;
}

void ColourTable::rgb24(const machine::Screen& screen, uint8_t* out) {
  static_assert(std::endian::native == std::endian::little);
  const auto& colours = pixels(*screen.palette, rgb_bytes);
  for (int p = 0; p < machine::screen_size; p++) {
    std::memcpy(out + size_t(p) * 3, &colours[screen.pixels[p]], 4);
  }
}

const std::array<uint32_t, 256>& ColourTable::pixels(const machine::Palette& palette,
                                                     PixelFormat format) {
  if (valid_ && palette == palette_ && format == format_) return pixels_;
  const machine::RgbPalette rgb = machine::to_rgb(palette);
  for (int i = 0; i < 256; i++) {
    pixels_[i] = uint32_t(rgb[i].r) << format.r_shift | uint32_t(rgb[i].g) << format.g_shift |
                 uint32_t(rgb[i].b) << format.b_shift;
  }
  palette_ = palette;
  format_ = format;
  valid_ = true;
  return pixels_;
}

}  // namespace hosts
