/*
 * Turns each refresh into colour indices, compares them with the last frame made and queues a
 * frame for the part that changed. The first refresh fixes the colour list and calls begin(), so
 * it must come before any frame is written. Frames pass through the encoder pool and return in
 * order to write(), which hands them to the format's write_frame(). finish() closes the last
 * frame, writes what is still queued and only then ends and commits the file.
 */
#include "hosts/record/animation.h"

#include <cerrno>
#include <utility>

namespace hosts {

namespace {

// One past the largest byte index, which is why entry_ holds 16-bit values.
constexpr uint16_t no_colour = 256;

}  // namespace

// The order of the members matters: merge_ asks file_, which is set before it, and frames_ is
// destroyed before pool_, so its wait for unfinished jobs still has workers to finish them.
AnimationOutput::AnimationOutput(OutputFile file, int scale, int64_t refreshes, int64_t longest_ms,
                                 bool count_first)
    : file_(std::move(file)),
      scale_(scale),
      merge_(!count_first || file_.can_rewrite()),
      refreshes_to_come_(refreshes),
      longest_ms_(longest_ms),
      frames_(pool_) {}

// A colour not in the list is only marked here; refresh() fails the file if a pixel really uses
// it. The search skips a transparent entry 0, so that a black DAC entry gets an opaque index.
void AnimationOutput::map_palette(const machine::Palette& dac) {
  const machine::RgbPalette rgb = machine::to_rgb(dac);
  for (size_t i = 0; i < 256; i++) {
    entry_[i] = no_colour;
    for (size_t j = transparent_ ? 1 : 0; j < colours_.size(); j++) {
      if (colours_[j] == rgb[i]) {
        entry_[i] = uint16_t(j);
        break;
      }
    }
  }
  palette_ = dac;
}

void AnimationOutput::refresh(const machine::Screen& s) {
  const int64_t k = refreshes_;
  if (k == 0) {
    const ColourList first(*s.palette);
    colours_ = first.colours;
    transparent_ = first.transparent;
    map_palette(*s.palette);
    begin();
  } else if (!(*s.palette == palette_)) {
    map_palette(*s.palette);
  }
  std::array<uint8_t, machine::screen_size> now;
  for (size_t i = 0; i < now.size(); i++) {
    uint16_t e = entry_[s.pixels[i]];
    if (e == no_colour) {
      file_.fail(
          "the DAC took a colour that the animation's colours, set by its first "
          "frame, do not hold");
    }
    now[i] = uint8_t(e);
  }
  refreshes_++;
  Rect changed = k == 0 ? Rect{0, 0, machine::screen_width, machine::screen_height}
                        : changed_area(canvas_.data(), now.data(), machine::screen_width,
                                       machine::screen_height);
  if (k > 0) {
    if (!merge_ && made_ == refreshes_to_come_) return;  // past the count: the last stays up
    // Tests the length the newest frame would have with this refresh included. If it started at
    // refresh 0 and k is 1, that is 29 ms.
    if (merge_ && changed.empty() &&
        refresh_start_ms(k + 1) - refresh_start_ms(frames_.newest().start) <= longest_ms_) {
      return;
    }
  }
  // A frame that must be there though nothing changed covers one pixel.
  if (changed.empty()) changed = {0, 0, 1, 1};

  std::unique_ptr<AnimationFrame> frame = new_frame();
  frame->area = placed(changed.scaled(scale_));
  frame->start = k;
  frame->colours = &colours_;
  const size_t size = size_t(frame->area.w) * size_t(frame->area.h);
  frame->pixels.resize(size);
  copy_area(now.data(), machine::screen_width, scale_, frame->area, frame->pixels.data());
  if (k > 0 && transparent_) {
    std::vector<uint8_t> before(size);
    copy_area(canvas_.data(), machine::screen_width, scale_, frame->area, before.data());
    size_t same = 0;
    for (size_t i = 0; i < size; i++) same += frame->pixels[i] == before[i];
    // Drawing over pays only when more than half the pixels stay: 51 of 100 will do, 50 will not.
    frame->over = 2 * same > size;
    for (size_t i = 0; frame->over && i < size; i++) {
      if (frame->pixels[i] == before[i]) frame->pixels[i] = 0;
    }
  }
  canvas_ = now;
  // The frame before must get its end here, since the submit below may write it at once.
  if (!frames_.empty()) frames_.newest().end = k;
  made_++;
  // The newest stays unwritten until the next frame or the end says how long it lasts.
  frames_.submit(
      std::move(frame), [this](AnimationFrame& f) { write(f); }, true);
}

void AnimationOutput::write(AnimationFrame& frame) {
  if (frame.failed) file_.fail(ENOMEM);
  write_frame(frame);
  written_++;
}

void AnimationOutput::finish() {
  if (!frames_.empty()) frames_.newest().end = refreshes_;
  frames_.write_all([this](AnimationFrame& f) { write(f); });
  end(written_);
  file_.commit();
}

}  // namespace hosts
