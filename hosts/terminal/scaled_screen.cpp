/*
 * Converts each screen to RGB, then filters it, reusing buffers that resize() must have sized.
 */
#include "hosts/terminal/scaled_screen.h"

namespace hosts {

void ScaledScreen::resize(int width, int height) {
  filter_.emplace(machine::screen_width, machine::screen_height, width, height);
  rgb_.resize(machine::screen_size * 3 + 1);
  // Widened first, so the product is not computed in int.
  scaled_.resize(size_t(width) * height * 3);
}

const uint8_t* ScaledScreen::scale(const machine::Screen& screen) {
  colours_.rgb24(screen, rgb_.data());
  filter_->apply(rgb_.data(), scaled_.data());
  return scaled_.data();
}

}  // namespace hosts
