// The stop signals (platform/stop_signals.h) as the machine sees them.
#pragma once

#include "machine/host.h"
#include "platform/stop_signals.h"

namespace hosts {

// Throws Halt{128 + N} once stop signal N has arrived.
inline void check_stop_signals() {
  if (int sig = platform::StopSignals::pending()) throw machine::Halt{128 + sig};
}

}  // namespace hosts
