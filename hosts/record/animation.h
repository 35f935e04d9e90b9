// What the APNG and WebP outputs share: every refresh as a frame of an endless
// animation, at its own time.
//
// The animation's colours are the distinct colours of the first refresh's DAC, after a
// transparent entry 0 where there is room for one; frames hold indices into them. The
// first frame is the whole picture. Each later frame covers only the rectangle that
// changed since the frame before; where most of that rectangle stays as it was, it is
// drawn over the frame before with the pixels that did not change transparent (in the
// fire most of it changes, and there that only breaks the runs of the rest). A refresh
// that shows what the one before showed lengthens that frame, where the format allows.
// Each frame starts at its refresh's time rounded to the millisecond, so a player that
// keeps whole milliseconds does not drift. Frames are encoded on worker threads
// (encoder_pool.h) and written in order.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "hosts/record/changes.h"
#include "hosts/record/encoder_pool.h"
#include "hosts/record/outputs.h"

namespace hosts {

// One frame on its way to the file; the format's encoding is its run().
struct AnimationFrame : EncoderPool::Job {
  Rect area;                    // in the file's pixels
  int64_t start = 0, end = 0;   // the refreshes it stands for, [start, end)
  bool over = false;            // drawn over the frame before; otherwise replacing it
  std::vector<uint8_t> pixels;  // the area's colour indices, line by line; 0 shows through
  const std::vector<machine::Rgb>* colours = nullptr;

  int64_t duration_ms() const { return refresh_start_ms(end) - refresh_start_ms(start); }
};

class AnimationOutput : public Output {
 public:
  void refresh(const machine::Screen& s) final;
  void finish() final;

 protected:
  // `refreshes`: how many the run is to show. Identical refreshes lengthen a frame up
  // to `longest_ms`, unless the format states its frame count first (`count_first`) and
  // the file cannot have it rewritten at the end: then every refresh is a frame, and
  // there are never more than `refreshes`.
  AnimationOutput(OutputFile file, int scale, int64_t refreshes, int64_t longest_ms,
                  bool count_first);
  ~AnimationOutput() override = default;

  int width() const { return machine::screen_width * scale_; }
  int height() const { return machine::screen_height * scale_; }

  // The format's own parts: what comes before the first frame (the colours are known
  // by then); a new frame of its kind; the rectangle as the format can place it; a
  // finished frame, in order; and the end, after `frames` frames.
  virtual void begin() = 0;
  virtual std::unique_ptr<AnimationFrame> new_frame() = 0;
  virtual Rect placed(const Rect& area) const { return area; }
  virtual void write_frame(AnimationFrame& frame) = 0;
  virtual void end(int64_t frames) = 0;

  OutputFile file_;
  std::vector<machine::Rgb> colours_;
  bool transparent_ = false;  // colour 0 is transparent

 private:
  void map_palette(const machine::Palette& dac);
  void write(AnimationFrame& frame);

  const int scale_;
  const bool merge_;
  const int64_t refreshes_to_come_;
  const int64_t longest_ms_;
  EncoderPool pool_;
  InOrder<AnimationFrame> frames_;
  machine::Palette palette_{};
  std::array<uint16_t, 256> entry_{};  // each DAC entry's colour index
  std::array<uint8_t, machine::screen_size> canvas_{};
  int64_t refreshes_ = 0;
  int64_t made_ = 0;
  int64_t written_ = 0;
};

}  // namespace hosts
