// The signals whose default action ends the process, other than the stop signals
// (stop_signals.h) and the two no process can catch: crashes, and those the programs
// here do not use (timers, limits, a broken pipe, the user and real-time signals).
//
// A program that must undo something before the process ends (give a terminal back,
// remove a file) handles these, undoes it, and lets the signal end the process as it
// would have. One the process was started with ignored stays ignored.
#pragma once

#include <csignal>
#include <vector>

namespace hosts {

inline std::vector<int> fatal_signals() {
  std::vector<int> s = {SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGABRT,   SIGSYS,
                        SIGTRAP, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                        SIGXCPU, SIGXFSZ, SIGPIPE, SIGIO,   SIGPWR,    SIGSTKFLT};
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; sig++) s.push_back(sig);
  return s;
}

}  // namespace hosts
