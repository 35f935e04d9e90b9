// Signals that stop the program from outside: SIGINT, SIGTERM, SIGHUP and SIGQUIT.
//
// While a StopSignals lives, each of them only notes its number, so that the host can
// end the run in an orderly way at its next look (with status 128 + the number) and
// give back what it took. A hang-up the caller had ignored (nohup) stays ignored;
// the others are caught even in a background job, so that `kill -INT` stops it as it
// would in the foreground. Interrupted system calls that can go on, such as a write to
// a full pipe, go on.
#pragma once

#include <csignal>
#include <iterator>

#include "machine/host.h"

namespace hosts {

class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The number of the signal that arrived, or 0.
  static int pending();

 private:
  static constexpr int signals_[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  struct sigaction saved_[std::size(signals_)];
};

// Throws Halt{128 + N} once stop signal N has arrived: how a host ends the run on one.
inline void check_stop_signals() {
  if (int sig = StopSignals::pending()) throw machine::Halt{128 + sig};
}

}  // namespace hosts
