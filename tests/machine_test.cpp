// The status register under a real-time host, whose sleeps end later than asked.
#include <gtest/gtest.h>

#include <algorithm>

#include "display/machine.h"

namespace {

// A clock that overshoots every wait by `late` nanoseconds, as sleeping on a busy
// computer does.
class LateHost : public display::Host {
 public:
  explicit LateHost(int64_t late) : late_(late) {}
  int64_t now() override { return clock_; }
  void wait_until(int64_t t) override { clock_ = std::max(clock_, t + late_); }
  void pump(display::Console&) override {}
  void present(const display::Screen&) override {}
  void mode_changed(uint8_t, const display::Screen&) override {}

 private:
  int64_t clock_ = 0;
  int64_t late_;
};

TEST(StatusRegister, EachRetraceIsSeenHoweverLateTheSleepEnds) {
  // On time; later than the 64 us the retrace bit is set; later than the gap between
  // retrace and the next refresh's picture.
  for (int64_t late : {0, 100'000, 1'000'000}) {
    SCOPED_TRACE(late);
    LateHost host(late);
    display::Machine machine(host);
    machine.set_mode(0x13);
    // The presentation wait of ten frames: the bit set, then clear again.
    for (int frame = 1; frame <= 10; frame++) {
      int polls = 0;
      while (!(machine.inp(0x3DA) & 8)) ASSERT_LT(++polls, 10) << "frame " << frame;
      while (machine.inp(0x3DA) & 8) ASSERT_LT(++polls, 10) << "frame " << frame;
      // Frame n is copied in the refresh after retrace n: no retrace was missed.
      EXPECT_LT(host.now(), display::retrace_start_ns(frame + 1)) << "frame " << frame;
    }
  }
}

}  // namespace
