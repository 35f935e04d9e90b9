/*
 * Swaps in a handler for the object's life and puts the saved actions back at its end. The number
 * it stores is never cleared, so pending() still reports it afterwards.
 */
#include "hosts/shared/stop_signals.h"

namespace hosts {

namespace {

volatile std::sig_atomic_t arrived = 0;

// A later signal replaces the number: SIGINT (2), then SIGTERM (15), leaves 15.
void on_stop(int sig) { arrived = sig; }

}  // namespace

StopSignals::StopSignals() {
  struct sigaction action {};
  action.sa_handler = on_stop;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < std::size(signals_); i++) {
    sigaction(signals_[i], &action, &saved_[i]);
    // A hang-up the caller chose to ignore (nohup) stays ignored.
    if (signals_[i] == SIGHUP && saved_[i].sa_handler == SIG_IGN) {
      sigaction(signals_[i], &saved_[i], nullptr);
    }
  }
}

StopSignals::~StopSignals() {
  for (size_t i = 0; i < std::size(signals_); i++) {
    sigaction(signals_[i], &saved_[i], nullptr);
  }
}

int StopSignals::pending() { return arrived; }

}  // namespace hosts
