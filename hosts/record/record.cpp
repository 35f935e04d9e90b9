#include "hosts/record/record.h"

#include <algorithm>
#include <utility>

#include "hosts/shared/stop.h"

namespace hosts {

RecordHost::RecordHost(int64_t frames, Sink sink)
    : key_at_(frames == 0 ? 0 : machine::retrace_end_ns(frames)), sink_(std::move(sink)) {}

void RecordHost::wait_until(int64_t t) { clock_ = std::max(clock_, t); }

void RecordHost::pump(machine::Console& console) {
  check_stop_signals();
  if (!key_sent_ && clock_ >= key_at_) {
    console.push(' ');
    key_sent_ = true;
  }
}

void RecordHost::present(const machine::Screen& screen) {
  // The refresh before the first retrace shows what the mode set left, before the
  // program could draw anything.
  if (screen.refresh >= 2 && sink_) sink_(screen);
}

void RecordHost::mode_changed(uint8_t mode, const machine::Screen& screen) {
  if (mode != 0x13 && sink_) sink_(screen);
}

void RecordHost::stopped(const machine::Screen& screen) {
  if (sink_) sink_(screen);
}

}  // namespace hosts
