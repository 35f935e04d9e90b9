#include "hosts/record/record.h"

#include <cstdint>
#include <utility>

#include "hosts/shared/stop_signals.h"

namespace hosts {

int64_t max_frames() {
  // Scan line L starts at L * dots_per_line / dot_clock_hz seconds, rounded up to the
  // nanosecond; that fits in 64 bits while L * dots_per_line * 1e9 <= INT64_MAX *
  // dot_clock_hz. Retrace N ends at the start of line (N - 1) * lines_per_refresh +
  // retrace_first_line + retrace_lines.
  __extension__ typedef __int128 i128;
  const i128 last_line =
      i128(INT64_MAX) * machine::dot_clock_hz / (i128(machine::dots_per_line) * 1'000'000'000);
  const int64_t retrace_end_line = machine::retrace_first_line + machine::retrace_lines;
  return int64_t((last_line - retrace_end_line) / machine::lines_per_refresh) + 1;
}

RecordHost::RecordHost(int64_t frames, Sink sink) : clock_(frames), sink_(std::move(sink)) {}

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
