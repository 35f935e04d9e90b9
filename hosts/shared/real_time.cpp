#include "hosts/shared/real_time.h"

#include <sys/prctl.h>

#include <ctime>

#include "hosts/shared/stop_signals.h"

namespace hosts {

namespace {

constexpr int64_t ms = 1'000'000;

}  // namespace

int64_t monotonic_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

RealTimeHost::RealTimeHost() {
  // Lets the short sleeps to a retrace edge end within microseconds of it.
  prctl(PR_SET_TIMERSLACK, 1000UL);
  start_ = monotonic_ns();
}

int64_t RealTimeHost::now() { return monotonic_ns() - start_; }

void RealTimeHost::wait_until(int64_t t) {
  for (;;) {
    check_stop_signals();
    take_events();
    int64_t left = t - now();
    if (left <= 0) return;
    if (left > 2 * ms) {
      sleep_on_events(t - ms);  // at least a millisecond short of `t`
    } else {
      sleep_on_clock(t);
    }
  }
}

void RealTimeHost::sleep_on_clock(int64_t t) {
  int64_t deadline = start_ + t;
  timespec ts{time_t(deadline / 1'000'000'000), long(deadline % 1'000'000'000)};
  // Interrupted by a signal: the caller's loop looks at it.
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
}

}  // namespace hosts
