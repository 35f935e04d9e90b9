#include "hosts/terminal/restore.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "hosts/shared/fatal_signals.h"

namespace hosts {

namespace {

// What the signal handlers need, set before they are installed: the terminal's
// descriptors and its settings before the session took it.
int tty_in = STDIN_FILENO, tty_out = STDOUT_FILENO;
termios saved_settings;
volatile std::sig_atomic_t taken = 0;           // raw mode and the alternate screen are in force
std::array<int, 2> shared_nonblocking{-1, -1};  // non-blocking while taken
std::array<int, 2> shared_flags{};              // their flags before

// The alternate screen, the cursor hidden, and bracketed paste: a paste comes marked,
// to be taken whole as one key.
constexpr char enter_screen[] = "\x1b[?1049h\x1b[?25l\x1b[?2004h";
// What ends a picture broken off: the string terminator ends any sequence or image, then
// the synchronized update ends. A terminal takes either as a fault where nothing was open.
constexpr char end_picture[] = "\x1b\\\x1b[?2026l";
constexpr char leave_screen[] = "\x1b[0m\x1b[?2004l\x1b[?25h\x1b[?1049l";
char leave_encoder[64];
size_t leave_encoder_size = 0;

// Sets the terminal's settings, again where a signal broke the call off.
void set_settings(const termios& settings) {
  while (tcsetattr(tty_in, TCSANOW, &settings) != 0 && errno == EINTR) {
  }
}

// The shared files' flags as they were, with `more` added. Async-signal-safe.
void set_shared_flags(int more) {
  for (size_t i = 0; i < shared_nonblocking.size(); i++) {
    if (shared_nonblocking[i] >= 0) fcntl(shared_nonblocking[i], F_SETFL, shared_flags[i] | more);
  }
}

void on_fatal(int sig) {
  give_back(true);  // a picture may be going out
  raise(sig);       // SA_RESETHAND restored the default action: the signal ends the process
}

}  // namespace

bool save_terminal(int in, int out, const std::array<int, 2>& nonblocking) {
  if (tcgetattr(in, &saved_settings) != 0) return false;
  for (size_t i = 0; i < nonblocking.size(); i++) {
    if (nonblocking[i] >= 0 && (shared_flags[i] = fcntl(nonblocking[i], F_GETFL)) < 0) return false;
  }
  shared_nonblocking = nonblocking;
  tty_in = in;
  tty_out = out;
  return true;
}

const termios& saved_terminal_settings() { return saved_settings; }

void set_encoder_leave(std::string_view leave) {
  leave_encoder_size = std::min(leave.size(), sizeof leave_encoder);
  std::copy_n(leave.begin(), leave_encoder_size, leave_encoder);
}

bool take_terminal(const termios& raw) {
  if (tcsetattr(tty_in, TCSANOW, &raw) != 0) return false;
  taken = 1;
  write_all(tty_out, enter_screen, sizeof enter_screen - 1);
  set_shared_flags(O_NONBLOCK);
  return true;
}

bool terminal_taken() { return taken; }

bool terminal_in_foreground() {
  pid_t foreground = tcgetpgrp(tty_in);
  return foreground < 0 || foreground == getpgrp();
}

void write_all(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;  // the terminal is gone: nothing more to give back
    p += w;
    n -= size_t(w);
  }
}

void give_back(bool picture_cut_off) {
  if (!taken) return;
  taken = 0;
  int saved_errno = errno;
  set_shared_flags(0);
  // From the background (stopped from outside, then bg), the terminal is the
  // foreground job's, which has set it as it wants it: it is left alone.
  if (terminal_in_foreground()) {
    set_settings(saved_settings);
    if (picture_cut_off) write_all(tty_out, end_picture, sizeof end_picture - 1);
    write_all(tty_out, leave_encoder, leave_encoder_size);
    write_all(tty_out, leave_screen, sizeof leave_screen - 1);
  }
  errno = saved_errno;
}

GiveBackOnFatalSignals::GiveBackOnFatalSignals() : signals_(fatal_signals()) {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = on_fatal;
  sa.sa_flags = SA_RESETHAND;
  old_.resize(signals_.size());
  for (size_t i = 0; i < signals_.size(); i++) {
    sigaction(signals_[i], &sa, &old_[i]);
    if (old_[i].sa_handler == SIG_IGN) sigaction(signals_[i], &old_[i], nullptr);
  }
}

GiveBackOnFatalSignals::~GiveBackOnFatalSignals() {
  for (size_t i = 0; i < signals_.size(); i++) sigaction(signals_[i], &old_[i], nullptr);
}

}  // namespace hosts
