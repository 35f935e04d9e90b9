// The headless host: a virtual clock and a key pressed after a given number of frames
// (hosts/shared/virtual_clock.h), so a run takes no real time and every frame lasts
// exactly one refresh.
#pragma once

#include <cstdint>
#include <functional>

#include "hosts/shared/virtual_clock.h"
#include "machine/host.h"

namespace hosts {

// The most frames a run can be given: the key comes at the end of retrace N, a time the
// 64-bit nanosecond clock must hold.
int64_t max_frames();

class RecordHost : public machine::Host {
 public:
  // Called with each refresh that shows a drawn frame, in order: the refreshes after the
  // first retrace, and the screen as it stands when the program leaves graphics mode or
  // is stopped from outside. A run of no frames gives the one black screen of the mode
  // set. The Screen holds only for the call.
  using Sink = std::function<void(const machine::Screen&)>;

  RecordHost(int64_t frames, Sink sink);  // frames from 0 to max_frames()

  int64_t now() override { return clock_.now(); }
  void wait_until(int64_t t) override;
  // Stops the run with 128 + N once stop signal N has arrived (hosts/shared/stop_signals.h,
  // installed by the caller).
  void pump(machine::Console& console) override;
  void present(const machine::Screen& screen) override;
  void mode_changed(uint8_t mode, const machine::Screen& screen) override;
  // What the screen showed when the run was stopped is kept, as at a mode switch.
  void stopped(const machine::Screen& screen) override;

 private:
  VirtualClock clock_;
  Sink sink_;
};

}  // namespace hosts
