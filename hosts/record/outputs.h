// What the recorder writes of the refreshes it is given.
//
//   PNG  the last refresh, 8-bit indexed, all 256 DAC entries as its palette
//   GIF  the refreshes as an endless animation at 50 pictures a second (GIF delays are
//        whole hundredths, and browsers stretch delays under 2): each picture is the
//        refresh on screen at its start, so the animation runs at the real speed
//   APNG every refresh as an endless animation, each at its own time to the millisecond
//   WebP the same as a lossless animated WebP (built where libwebp is found)
//   raw  every refresh as 320x200 24-bit RGB, top line first
//   sixel the last refresh as a sixel image (hosts/shared/sixel.h)
//
// All but raw can be enlarged K times, nearest neighbour. DAC levels of 6 bits become
// 8-bit colours as (v << 2) | (v >> 4).
//
// One file per format: png_output.cpp, gif_output.cpp, apng_output.cpp,
// webp_output.cpp (the last two on animation.h), raw_output.cpp, sixel_output.cpp;
// each format is one line of the option table in hosts/record/options.cpp.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "hosts/record/output_file.h"
#include "machine/vga.h"

namespace hosts {

class Output {
 public:
  virtual ~Output() = default;
  // Each refresh of the run, in order, then finish(): a run gives at least one (of no
  // frames, the black screen of the mode set).
  virtual void refresh(const machine::Screen& screen) = 0;  // throws OutputError
  virtual void finish() = 0;                                // throws OutputError
};

// Each writes into `file` and commits it in finish().
std::unique_ptr<Output> make_png_output(OutputFile file, int scale);
std::unique_ptr<Output> make_gif_output(OutputFile file, int scale);
std::unique_ptr<Output> make_raw_output(OutputFile file);
// `refreshes`: how many the run is to show, for a file whose frame count comes first.
std::unique_ptr<Output> make_apng_output(OutputFile file, int scale, int64_t refreshes);
std::unique_ptr<Output> make_webp_output(OutputFile file, int scale, int64_t refreshes);
std::unique_ptr<Output> make_sixel_output(OutputFile file, int scale);

// Refresh (1-based) on screen at the start of GIF picture `n` (0-based), and the
// duration in hundredths of a second of `refreshes` refreshes, rounded to nearest.
int64_t gif_picture_refresh(int64_t n);
int64_t refreshes_centiseconds(int64_t refreshes);

// When refresh `k` (0-based) starts, in whole milliseconds from the first, rounded to
// nearest.
int64_t refresh_start_ms(int64_t k);

// Line `y` of the picture `pixels` enlarged `scale` times, into `out`
// (screen_width * scale bytes).
inline void scaled_line(const uint8_t* pixels, int y, int scale, uint8_t* out) {
  const uint8_t* src = pixels + (y / scale) * machine::screen_width;
  if (scale == 1) {
    std::memcpy(out, src, machine::screen_width);
    return;
  }
  for (int x = 0; x < machine::screen_width; x++) {
    std::memset(out + x * scale, src[x], size_t(scale));
  }
}

}  // namespace hosts
