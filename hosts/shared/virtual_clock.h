// A virtual clock and a key pressed after a given number of frames: the recorder's, and
// the page's when it is asked for an exact number of frames.
//
// Time stands still while the program computes and jumps to the next edge of the
// retrace bit when the program polls it, so every frame lasts exactly one refresh. The
// key arrives at the end of retrace N, as frame N goes to video memory, so the
// program's next look at the console finds it: exactly N frames are drawn. With N = 0
// the key is waiting from the start.
#pragma once

#include <algorithm>
#include <cstdint>

#include "machine/console.h"
#include "machine/vga.h"

namespace hosts {

class VirtualClock {
 public:
  explicit VirtualClock(int64_t frames)
      : key_at_(frames == 0 ? 0 : machine::retrace_end_ns(frames)) {}

  int64_t now() const { return clock_; }
  void wait_until(int64_t t) { clock_ = std::max(clock_, t); }

  // Puts the key into the console once its time has come, once.
  void press_key_when_due(machine::Console& console) {
    if (!key_sent_ && clock_ >= key_at_) {
      console.push(' ');
      key_sent_ = true;
    }
  }

 private:
  int64_t clock_ = 0;
  int64_t key_at_;
  bool key_sent_ = false;
};

}  // namespace hosts
