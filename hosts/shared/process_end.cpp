#include "hosts/shared/process_end.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hosts/shared/stop_signals.h"

namespace hosts {

int end_of_run(int status) {
  int sig = StopSignals::pending();
  if (sig == 0 || status != 128 + sig) return status;
  // Dying skips the exit handlers: what stdio holds goes out first.
  std::fflush(nullptr);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(sig, &default_action, nullptr);
  // Blocked, it would only wait: unblocked, it is delivered before the call returns.
  raise(sig);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  return status;  // not reached: the signal's default action ends the process
}

void print_and_exit(std::string_view program, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout) || std::fclose(stdout) != 0) {
    int error = errno;
    std::fprintf(stderr, "%.*s: cannot write standard output: %s\n", int(program.size()),
                 program.data(), std::strerror(error));
    std::exit(1);
  }
  std::exit(0);
}

}  // namespace hosts
