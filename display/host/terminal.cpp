// The terminal host: real time, keys from the terminal in raw mode, the monitor drawn
// with half blocks on the terminal's alternate screen.
//
// Time is the steady clock since the host opened. Waiting sleeps in ppoll() until its
// time or a signal, so no core spins; keys are read when the program looks for one.
//
// Keys are taken from the terminal only as the program asks for them: when it looks at
// an empty console, one whole key, byte by byte, so whatever it has not asked for stays
// in the terminal's input for the shell once it ends. A Ctrl+C behind other keys is the
// console break once the program has taken the keys before it, as DOS sees it when it
// reaches it in the keyboard buffer.
//
// Output never holds up the 70.086 Hz refresh: pictures go out through a descriptor of
// our own for the terminal, opened non-blocking (the shell's descriptor keeps its
// flags). A terminal that falls behind gets the rest of the picture in flight as it
// makes room, then the newest picture; the ones in between are dropped. Each picture
// is one synchronized update, which terminals that know it show whole.
//
// The terminal is given back (colours reset, cursor shown, alternate screen left, the
// saved settings restored) when the program sets text mode, when the host closes, and
// from the handlers of the crash signals, which then take the default action. SIGINT,
// SIGTERM, SIGHUP and SIGQUIT stop the program at its next wait or look at the keyboard
// with status 128 + the signal. SIGTSTP gives the terminal back before the process
// stops; SIGCONT takes it again. SIGWINCH lays the picture out again at once.
#include "display/host/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "display/host/term_keys.h"
#include "display/host/terminal_render.h"
#include "display/stop_signals.h"

namespace display {

namespace {

// What the signal handlers need, set before they are installed.
termios saved_settings;
volatile std::sig_atomic_t taken = 0;  // raw mode and the alternate screen are in force
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t suspended = 0;
volatile std::sig_atomic_t continued = 0;

constexpr char enter_screen[] = "\x1b[?1049h\x1b[?25l";
// Starts with ESC, which also ends any sequence a dropped picture broke off.
constexpr char leave_screen[] = "\x1b[?2026l\x1b[0m\x1b[?25h\x1b[?1049l";
constexpr std::string_view begin_update = "\x1b[?2026h", end_update = "\x1b[?2026l";

// Between writes to a terminal that is behind: fewer, fuller writes, and no wakeup for
// every few kilobytes it reads.
constexpr int64_t write_interval = 500'000;

constexpr int crash_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Async-signal-safe, like everything the handlers call.
void write_all(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;  // the terminal is gone: nothing more to give back
    p += w;
    n -= size_t(w);
  }
}

void give_back() {
  if (!taken) return;
  taken = 0;
  int saved_errno = errno;
  // The settings first: the write waits while a stalled terminal has no room.
  tcsetattr(STDIN_FILENO, TCSANOW, &saved_settings);
  write_all(STDOUT_FILENO, leave_screen, sizeof leave_screen - 1);
  errno = saved_errno;
}

void on_resize(int) { resized = 1; }
void on_suspend(int) { suspended = 1; }
void on_continue(int) { continued = 1; }
void on_crash(int sig) {
  give_back();
  raise(sig);  // SA_RESETHAND restored the default action: the crash ends the process
}

class TerminalHost : public Host {
 public:
  TerminalHost(int out, ColourMode mode);
  ~TerminalHost() override;

  int64_t now() override;
  void wait_until(int64_t t) override;
  void pump(Console& console) override;
  void present(const Screen& screen) override;
  void mode_changed(uint8_t mode, const Screen& screen) override;

 private:
  void take();
  void check_signals();
  void drop_output();
  void relayout();
  bool read_key(Console& console);
  void keep(const Screen& screen);
  void send();
  [[noreturn]] void fail(const char* what, int err);

  int out_;  // our own non-blocking descriptor of the terminal
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  Picture picture_;
  KeyDecoder keys_;
  int64_t last_input_ = 0;
  std::string output_;    // the bytes in flight and, after them, nothing
  size_t sent_ = 0;
  int64_t next_write_ = 0;  // no write before this while the terminal is behind
  bool output_broken_ = false;
  std::array<uint8_t, 64000> latest_{};  // the newest screen, not yet drawn when fresh_
  Palette latest_palette_{};
  bool fresh_ = false;
  StopSignals stop_signals_;
  struct sigaction old_crash_[std::size(crash_signals)];
  struct sigaction old_resize_, old_suspend_, old_continue_;
};

TerminalHost::TerminalHost(int out, ColourMode mode) : out_(out), picture_(mode) {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = on_resize;
  sigaction(SIGWINCH, &sa, &old_resize_);
  sa.sa_handler = on_suspend;
  sigaction(SIGTSTP, &sa, &old_suspend_);
  sa.sa_handler = on_continue;
  sigaction(SIGCONT, &sa, &old_continue_);
  sa.sa_handler = on_crash;
  sa.sa_flags = SA_RESETHAND;
  for (size_t i = 0; i < std::size(crash_signals); i++) {
    sigaction(crash_signals[i], &sa, &old_crash_[i]);
  }
}

TerminalHost::~TerminalHost() {
  give_back();
  sigaction(SIGWINCH, &old_resize_, nullptr);
  sigaction(SIGTSTP, &old_suspend_, nullptr);
  sigaction(SIGCONT, &old_continue_, nullptr);
  for (size_t i = 0; i < std::size(crash_signals); i++) {
    sigaction(crash_signals[i], &old_crash_[i], nullptr);
  }
  close(out_);
}

int64_t TerminalHost::now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now() - start_)
      .count();
}

void TerminalHost::take() {
  termios raw = saved_settings;
  // Every key as it is typed, unechoed, with Ctrl+C, Ctrl+S, Ctrl+Z and Enter as bytes;
  // output as it is, which the terminal driver then copies whole instead of looking at
  // every byte.
  raw.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~tcflag_t(OPOST);
  raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) fail("set the terminal to raw mode", errno);
  taken = 1;
  write_all(STDOUT_FILENO, enter_screen, sizeof enter_screen - 1);
}

[[noreturn]] void TerminalHost::fail(const char* what, int err) {
  give_back();
  std::fprintf(stderr, "torvex: cannot %s: %s\n", what, std::strerror(err));
  throw Halt{1};
}

void TerminalHost::check_signals() {
  StopSignals::check();
  if (suspended) {
    suspended = 0;
    bool had = taken;
    drop_output();
    give_back();
    raise(SIGSTOP);  // SIGTSTP's own action; SIGCONT goes on from here
    if (had) {
      take();
      resized = 1;
    }
    continued = 0;
  }
  if (continued) {
    // Stopped by a signal no process can catch: whoever had the terminal meanwhile may
    // have changed it.
    continued = 0;
    if (taken) {
      take();
      resized = 1;
    }
  }
  if (resized) {
    resized = 0;
    if (taken) relayout();
  }
}

void TerminalHost::drop_output() {
  output_.clear();
  sent_ = 0;
  fresh_ = false;
}

void TerminalHost::relayout() {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) ws = winsize{};  // no size: draw nothing
  // The clear goes out after the rest of any picture in flight; then the newest
  // picture, whole, in the new place.
  picture_.resize(ws.ws_col, ws.ws_row, output_);
  fresh_ = true;
  send();
}

void TerminalHost::send() {
  for (;;) {
    while (sent_ < output_.size() && !output_broken_) {
      if (now() < next_write_) return;
      size_t want = output_.size() - sent_;
      ssize_t n = write(out_, output_.data() + sent_, want);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN) {
        output_broken_ = true;  // the terminal hung up: nothing more can be shown
        break;
      }
      size_t took = n > 0 ? size_t(n) : 0;
      sent_ += took;
      if (took < want) {
        // The terminal is behind: it gets more once it has had time to read what it
        // has (its buffer holds a few ms of output); newer pictures wait, and all but
        // the last are dropped.
        next_write_ = now() + write_interval;
        return;
      }
    }
    output_.clear();
    sent_ = 0;
    if (!fresh_ || output_broken_) return;
    fresh_ = false;
    output_ = begin_update;
    picture_.draw(latest_.data(), latest_palette_, output_);
    if (output_.size() == begin_update.size()) {
      output_.clear();  // nothing changed
      return;
    }
    output_ += end_update;
  }
}

// Whether the terminal has sent bytes not yet read (or has hung up).
bool input_waiting() {
  pollfd key{STDIN_FILENO, POLLIN, 0};
  return poll(&key, 1, 0) > 0;
}

// Reads the terminal's input up to the end of the key it is in, or until the terminal
// has sent no more; returns whether it read anything. Whatever follows that key stays
// in the terminal.
bool TerminalHost::read_key(Console& console) {
  bool more = input_waiting();
  if (!more) return false;
  do {
    char byte;
    ssize_t n = read(STDIN_FILENO, &byte, 1);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) break;
    if (n <= 0) throw Halt{128 + SIGHUP};  // the terminal hung up
    more = input_waiting();
    keys_.feed(byte, more, console);
  } while (more && keys_.holding());
  last_input_ = now();
  return true;
}

void TerminalHost::wait_until(int64_t t) {
  for (;;) {
    check_signals();
    int64_t left = t - now();
    if (left <= 0) return;
    bool behind = sent_ < output_.size();
    if (behind) left = std::min(left, next_write_ - now());
    if (left > 0) {
      timespec timeout{time_t(left / 1'000'000'000), long(left % 1'000'000'000)};
      if (ppoll(nullptr, 0, &timeout, nullptr) < 0) {
        if (errno == EINTR) continue;
        fail("wait", errno);
      }
    }
    if (behind) send();
  }
}

void TerminalHost::pump(Console& console) {
  check_signals();
  if (console.waiting()) return;  // the program has not taken the last key yet
  if (!read_key(console) && keys_.holding() && now() - last_input_ >= 50'000'000) {
    keys_.flush(console);  // the rest of that sequence is not coming
  }
}

void TerminalHost::keep(const Screen& screen) {
  std::memcpy(latest_.data(), screen.pixels, latest_.size());
  latest_palette_ = *screen.palette;
  fresh_ = true;
}

void TerminalHost::present(const Screen& screen) {
  keep(screen);
  send();
}

void TerminalHost::mode_changed(uint8_t mode, const Screen& screen) {
  if (mode != 0x13) {
    // Text mode: the terminal's own screen comes back; a picture in flight is dropped.
    drop_output();
    give_back();
    return;
  }
  if (!taken) take();
  keep(screen);
  relayout();
}

}  // namespace

std::unique_ptr<Host> open_terminal_host(std::string& why) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    why = "standard input and output are not both a terminal";
    return nullptr;
  }
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == 0 || std::strcmp(term, "dumb") == 0) {
    why = std::string("the terminal (TERM=") + (term ? term : "") + ") cannot show colours";
    return nullptr;
  }
  const char* name = ttyname(STDOUT_FILENO);
  if (name == nullptr) {
    why = std::string("cannot name the terminal on standard output: ") + std::strerror(errno);
    return nullptr;
  }
  int out = open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (out < 0) {
    why = std::string("cannot open ") + name + ": " + std::strerror(errno);
    return nullptr;
  }
  if (tcgetattr(STDIN_FILENO, &saved_settings) != 0) {
    why = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
    close(out);
    return nullptr;
  }
  return std::make_unique<TerminalHost>(out, colour_mode(std::getenv("COLORTERM"), term));
}

}  // namespace display
