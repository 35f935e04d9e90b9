// What every host on a real clock shares: the clock and its waits, and the stop signals.
//
// Time is CLOCK_MONOTONIC since the host opened, which is time 0 of the machine. A wait
// sleeps on the host's event source (window events, signals) while the deadline is more
// than a couple of milliseconds off, so that what happens is taken at once, then on the
// clock itself to the absolute deadline, so that a refresh is shown within microseconds
// of its retrace. Nothing spins.
#pragma once

#include <cstdint>

#include "hosts/shared/stop_signals.h"
#include "machine/host.h"

namespace hosts {

// CLOCK_MONOTONIC in nanoseconds.
int64_t monotonic_ns();

class RealTimeHost : public machine::Host {
 public:
  RealTimeHost();

  int64_t now() final;
  void wait_until(int64_t t) final;

 protected:
  // Takes what has happened (events, keys, signals) without waiting. May throw Halt.
  virtual void take_events() = 0;
  // Sleeps on the host's event source until machine time `t` at most, taking what
  // happens meanwhile. May return early. May throw Halt.
  virtual void sleep_on_events(int64_t t) = 0;
  // Sleeps on the clock alone until machine time `t` or a signal.
  void sleep_on_clock(int64_t t);

 private:
  int64_t start_;  // CLOCK_MONOTONIC at time 0
  StopSignals stop_signals_;
};

}  // namespace hosts
