#include "hosts/record/record.h"

#include <utility>

#include "hosts/shared/stop.h"

namespace hosts {

RecordHost::RecordHost(int64_t frames, Sink sink)
    : clock_(frames), sink_(std::move(sink)) {}

void RecordHost::wait_until(int64_t t) { clock_.wait_until(t); }

void RecordHost::pump(machine::Console& console) {
  check_stop_signals();
  clock_.press_key_when_due(console);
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
