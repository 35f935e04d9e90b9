// The terminal session: real time, keys from the terminal in raw mode, the monitor
// drawn by an encoder (encoder.h) on the terminal's alternate screen.
//
// Time and waits are those of every real-time host (hosts/shared/real_time.h); a wait
// sleeps in ppoll() until its time or a signal, and keys are read when the program
// looks for one.
//
// Keys are taken from the terminal only as the program asks for them: when it looks at
// an empty console, one whole key, byte by byte, so whatever it has not asked for stays
// in the terminal's input for the shell once it ends. A Ctrl+C behind other keys is the
// console break once the program has taken the keys before it, as DOS sees it when it
// reaches it in the keyboard buffer. A paste (the terminal is in bracketed paste mode)
// is one key, read to its end, so that none of its text is left for the shell.
//
// Pictures go out through the paced writer (paced_writer.h), which keeps only the newest
// one and, where the terminal answered the device attributes request (DA1) at start-up,
// ends each with one. Answers come on the terminal's input among the keys; they are read
// when owed, up to the first byte of a key, so that keys typed after it stay in the
// terminal. Answers still owed when the program ends are waited for a moment, and the
// keys read on the way put back into the terminal's input, so that the shell reads
// neither the answers nor a gap in what was typed.
//
// The terminal is given back (restore.h) when the program sets text mode, when the host
// closes, and from the handlers of every other signal whose default action ends the
// process. SIGINT, SIGTERM, SIGHUP and SIGQUIT stop the program at its next wait or look
// at the keyboard with status 128 + the signal. SIGTSTP gives the terminal back before
// the process stops; SIGCONT takes it again. SIGWINCH lays the picture out again at
// once.
#include "hosts/terminal/session.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "hosts/shared/real_time.h"
#include "hosts/shared/stop_signals.h"
#include "hosts/terminal/capabilities.h"
#include "hosts/terminal/detect.h"
#include "hosts/terminal/encoder_choice.h"
#include "hosts/terminal/keys.h"
#include "hosts/terminal/paced_writer.h"
#include "hosts/terminal/restore.h"

namespace hosts {

namespace {

using machine::Console;
using machine::Halt;
using machine::Screen;

volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t suspended = 0;
volatile std::sig_atomic_t continued = 0;

// The most cells a side that a picture is laid out for: more than any screen shows, and
// a bound on what a terminal's reported size can make the encoder allocate.
constexpr int most_cells = 2048;
// The same for pixels, where the terminal reports them.
constexpr int most_pixels = 16384;

// How long the answers still owed at the end are waited for.
constexpr int64_t settle_timeout = 200'000'000;
// The beginning of a sequence with nothing more after it for this long is keys.
constexpr int64_t sequence_timeout = 50'000'000;
// A paste with nothing more after it for this long has ended, its end marker lost.
constexpr int64_t paste_timeout = 1'000'000'000;

// How long the terminal has to answer what it can draw.
constexpr int64_t detect_timeout = 150'000'000;

// Whether the terminal at `in` has sent bytes not yet read (or has hung up).
bool input_waiting(int in) {
  pollfd key{in, POLLIN, 0};
  return poll(&key, 1, 0) > 0;
}

void on_resize(int) { resized = 1; }
void on_suspend(int) { suspended = 1; }
void on_continue(int) { continued = 1; }

class TerminalSession : public RealTimeHost {
 public:
  TerminalSession(int in, int out, int own_out, std::unique_ptr<Encoder> encoder,
                  const TerminalAnswers& answers, std::string typed);
  ~TerminalSession() override;

  void pump(Console& console) override;
  void present(const Screen& screen) override;
  void mode_changed(uint8_t mode, const Screen& screen) override;

 private:
  void take_events() override;
  void sleep_on_events(int64_t t) override;
  void enter_raw_mode();
  void relayout();
  void read_terminal();
  void answered(const Reply& reply);
  void settle();
  bool read_key(Console& console);
  [[noreturn]] void fail(const char* what, int err);

  int in_;   // the terminal's keys and settings
  int out_;  // the terminal on standard output: its size
  GiveBackOnFatalSignals give_back_on_fatal_signals_;
  PacedWriter writer_;      // pictures, on our own non-blocking descriptor
  InputFilter input_;       // the terminal's input read so far: keys not yet decoded
  int64_t held_since_ = 0;  // when input_ began to hold the beginning of a sequence
  KeyDecoder keys_;
  int64_t last_input_ = 0;
  TerminalSize told_;  // what the terminal said of its size at start-up
  bool ask_geometry_;  // it tells the largest image it takes
  struct sigaction old_resize_, old_suspend_, old_continue_;
};

TerminalSession::TerminalSession(int in, int out, int own_out, std::unique_ptr<Encoder> encoder,
                                 const TerminalAnswers& answers, std::string typed)
    : in_(in),
      out_(out),
      writer_(own_out, std::move(encoder), answers.answered, *this),
      ask_geometry_(answers.graphics_w > 0) {
  input_.keys() = std::move(typed);
  told_.width_px = answers.width_px;
  told_.height_px = answers.height_px;
  told_.graphics_w = answers.graphics_w;
  told_.graphics_h = answers.graphics_h;
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = on_resize;
  sigaction(SIGWINCH, &sa, &old_resize_);
  sa.sa_handler = on_suspend;
  sigaction(SIGTSTP, &sa, &old_suspend_);
  sa.sa_handler = on_continue;
  sigaction(SIGCONT, &sa, &old_continue_);
}

TerminalSession::~TerminalSession() {
  if (terminal_taken() && terminal_in_foreground()) settle();
  give_back(writer_.behind());
  sigaction(SIGWINCH, &old_resize_, nullptr);
  sigaction(SIGTSTP, &old_suspend_, nullptr);
  sigaction(SIGCONT, &old_continue_, nullptr);
}

void TerminalSession::enter_raw_mode() {
  termios raw = saved_terminal_settings();
  // Every key as it is typed, unechoed, with Ctrl+C, Ctrl+S, Ctrl+Z and Enter as bytes;
  // output as it is, which the terminal driver then copies whole instead of looking at
  // every byte.
  raw.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~tcflag_t(OPOST);
  raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // From the background (bg after a stop) setting the terminal stops the process with
  // SIGTTOU, as it does a shell that starts there, until fg brings it to the foreground,
  // whose SIGCONT breaks the call off: it is made again, and goes through.
  while (!take_terminal(raw)) {
    if (errno != EINTR) fail("set the terminal to raw mode", errno);
    check_stop_signals();
  }
}

[[noreturn]] void TerminalSession::fail(const char* what, int err) {
  give_back(writer_.behind());
  std::fprintf(stderr, "torvex: cannot %s: %s\n", what, std::strerror(err));
  throw Halt{1};
}

void TerminalSession::take_events() {
  if (suspended) {
    suspended = 0;
    bool had = terminal_taken();
    bool cut_off = writer_.behind();
    writer_.drop();
    if (terminal_taken()) settle();
    give_back(cut_off);
    raise(SIGSTOP);  // SIGTSTP's own action; SIGCONT goes on from here
    if (had) {
      enter_raw_mode();
      resized = 1;
    }
    continued = 0;
  }
  if (continued) {
    // Stopped by a signal no process can catch: whoever had the terminal meanwhile may
    // have changed it.
    continued = 0;
    if (terminal_taken()) {
      enter_raw_mode();
      resized = 1;
    }
  }
  if (resized) {
    resized = 0;
    if (terminal_taken()) relayout();
  }
  if (terminal_taken() && writer_.owed() > 0) read_terminal();
}

void TerminalSession::relayout() {
  winsize ws{};
  if (ioctl(out_, TIOCGWINSZ, &ws) != 0) ws = winsize{};  // no size: draw nothing
  TerminalSize size = told_;
  size.cols = ws.ws_col;
  size.rows = ws.ws_row;
  if (ws.ws_xpixel > 0 && ws.ws_ypixel > 0) {
    size.width_px = ws.ws_xpixel;
    size.height_px = ws.ws_ypixel;
  } else if (told_.width_px > 0 && told_.height_px > 0 && told_.cols > 0 && told_.rows > 0) {
    // Cells keep their size as the terminal's is changed.
    size.width_px = int(int64_t(told_.width_px) * size.cols / told_.cols);
    size.height_px = int(int64_t(told_.height_px) * size.rows / told_.rows);
  } else {
    size.width_px = size.height_px = 0;
  }
  if (told_.cols == 0) {
    told_.cols = size.cols;
    told_.rows = size.rows;
  }
  // The clear goes out after the rest of any picture in flight; then the newest
  // picture, whole, in the new place.
  size.cols = std::min(size.cols, most_cells);
  size.rows = std::min(size.rows, most_cells);
  size.width_px = std::min(size.width_px, most_pixels);
  size.height_px = std::min(size.height_px, most_pixels);
  // The largest image may have changed with the terminal's size: its answer lays the
  // picture out again if so.
  writer_.relayout(size, ask_geometry_ ? "\x1b[?2;1;0S" : "");
}

// Reads what the terminal has sent, its answers taken out, until the first byte of a
// key (the keys after it stay in the terminal until the program asks for them).
void TerminalSession::read_terminal() {
  while (input_.keys().empty() && input_waiting(in_)) {
    char byte;
    ssize_t n = read(in_, &byte, 1);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) break;
    if (n <= 0) throw Halt{128 + SIGHUP};  // the terminal hung up
    bool was_holding = input_.holding();
    Reply reply;
    if (input_.feed(byte, reply)) answered(reply);
    if (!was_holding && input_.holding()) held_since_ = now();
  }
  // A lone ESC is the Esc key at once; a longer beginning when nothing more came.
  if (input_.holding() && input_.keys().empty() && !input_waiting(in_) &&
      (input_.held() == "\x1b" || now() - held_since_ >= sequence_timeout)) {
    input_.flush();
  }
}

void TerminalSession::answered(const Reply& reply) {
  if (reply.kind == Reply::device_attributes) {
    writer_.answered();
    if (writer_.owed() == 0) writer_.send();
  } else if (reply.kind == Reply::graphics_geometry) {
    TerminalAnswers geometry;
    geometry.take(reply);
    if (geometry.graphics_w > 0 &&
        (geometry.graphics_w != told_.graphics_w || geometry.graphics_h != told_.graphics_h)) {
      told_.graphics_w = geometry.graphics_w;
      told_.graphics_h = geometry.graphics_h;
      resized = 1;
    }
  }
}

// The answers still owed are read (for a while), and the keys read meanwhile and before
// go back into the terminal's input in the order they were typed, with any typed after
// them. Where the system does not let a program put bytes into its terminal's input,
// those keys are lost.
void TerminalSession::settle() {
  if (writer_.owed() == 0 && input_.keys().empty() && !input_.holding()) return;
  std::string keys;
  const int64_t until = now() + settle_timeout;
  auto take = [&](bool wait) {
    int64_t left = until - now();
    pollfd p{in_, POLLIN, 0};
    if (poll(&p, 1, wait ? int(std::max<int64_t>(left, 0) / 1'000'000) : 0) <= 0) return false;
    char byte;
    if (read(in_, &byte, 1) != 1) return false;
    Reply reply;
    if (input_.feed(byte, reply) && reply.kind == Reply::device_attributes) writer_.answered();
    return true;
  };
  while (writer_.owed() > 0 && now() < until && take(true)) {
  }
  while (take(false)) {
  }
  input_.flush();
  keys = std::move(input_.keys());
  input_.keys().clear();
  writer_.forget_answers();
  for (char c : keys) {
    if (ioctl(in_, TIOCSTI, &c) != 0) break;
  }
}

// Decodes the terminal's input up to the end of the key it is in, or until the
// terminal has sent no more; returns whether it took anything. Whatever follows that
// key stays in the terminal.
bool TerminalSession::read_key(Console& console) {
  std::string& keys = input_.keys();
  read_terminal();
  if (keys.empty()) return false;
  do {
    char byte = keys.front();
    keys.erase(0, 1);
    if (keys.empty()) read_terminal();
    keys_.feed(byte, !keys.empty() || input_.holding(), console);
  } while (keys_.holding() && !keys.empty());
  last_input_ = now();
  return true;
}

void TerminalSession::sleep_on_events(int64_t t) {
  bool behind = writer_.behind();
  if (behind) t = std::min(t, writer_.next_write());
  // An answer owed ends the sleep as it comes, unless keys the program has not asked
  // for are in front of it.
  bool listen = writer_.owed() > 0 && input_.keys().empty();
  if (writer_.owed() > 0) t = std::min(t, writer_.answer_due());
  int64_t left = t - now();
  if (left > 0) {
    timespec timeout{time_t(left / 1'000'000'000), long(left % 1'000'000'000)};
    pollfd answer{in_, POLLIN, 0};
    if (ppoll(&answer, listen ? 1 : 0, &timeout, nullptr) < 0 && errno != EINTR) {
      fail("wait", errno);
    }
  }
  // Continued, maybe in the background (bg): nothing is read or drawn before the
  // terminal is taken again, at the next look at events.
  if (continued) return;
  if (listen) read_terminal();
  if (behind || !writer_.waiting_for_terminal()) writer_.send();
}

void TerminalSession::pump(Console& console) {
  check_stop_signals();
  take_events();
  if (console.waiting()) return;  // the program has not taken the last key yet
  if (!read_key(console) && keys_.holding() &&
      now() - last_input_ >= (keys_.pasting() ? paste_timeout : sequence_timeout)) {
    keys_.flush(console);  // the rest of that sequence (or paste) is not coming
  }
}

void TerminalSession::present(const Screen& screen) {
  writer_.keep(screen);
  writer_.send();
}

void TerminalSession::mode_changed(uint8_t mode, const Screen& screen) {
  if (mode != 0x13) {
    // Text mode: the terminal's own screen comes back; a picture in flight is dropped.
    bool cut_off = writer_.behind();
    writer_.drop();
    if (terminal_taken()) settle();
    give_back(cut_off);
    return;
  }
  if (!terminal_taken()) enter_raw_mode();
  writer_.keep(screen);
  relayout();
}

}  // namespace

std::unique_ptr<machine::Host> open_terminal_session(int in, int out,
                                                     std::unique_ptr<Encoder> encoder,
                                                     const TerminalAnswers& answers,
                                                     std::string typed, std::string& why) {
  // Pictures go out on a descriptor that does not block while the terminal is stalled.
  // Non-blocking is a flag of the open file, which standard output shares with standard
  // input and error and with the shell, so it is not set there: /dev/tty opens the
  // controlling terminal anew, and needs no permission on the terminal's own device
  // (after su it still belongs to the user who logged in, mode 0620, and opening it by
  // its name, or as /proc/self/fd/1, is refused). Where standard output is no
  // controlling terminal (under setsid, say), a duplicate of it is used instead, its
  // shared file non-blocking only while the terminal is taken.
  struct stat tty, shown;
  int own = open("/dev/tty", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (own >= 0 &&
      (fstat(own, &tty) != 0 || fstat(out, &shown) != 0 || tty.st_rdev != shown.st_rdev)) {
    close(own);
    own = -1;
  }
  bool shared = own < 0;
  if (shared) own = fcntl(out, F_DUPFD_CLOEXEC, 0);
  if (own < 0) {
    why = std::string("cannot open the terminal for pictures: ") + std::strerror(errno);
    return nullptr;
  }
  if (!save_terminal(in, out, shared ? own : -1)) {
    why = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
    close(own);
    return nullptr;
  }
  set_encoder_leave(encoder->leave());
  return std::make_unique<TerminalSession>(in, out, own, std::move(encoder), answers,
                                           std::move(typed));
}

std::unique_ptr<machine::Host> open_terminal_host(std::string& why) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    why = "standard input and output are not both a terminal";
    return nullptr;
  }
  std::optional<Capabilities> capabilities = hosts::capabilities(terminal_facts(), why);
  if (!capabilities) return nullptr;
  std::string typed;
  const TerminalAnswers answers = ask_terminal(STDIN_FILENO, STDOUT_FILENO, detect_timeout,
                                               !capabilities->colours_certain, typed);
  return open_terminal_session(STDIN_FILENO, STDOUT_FILENO,
                               make_encoder(choose_encoder(*capabilities, answers)), answers,
                               std::move(typed), why);
}

}  // namespace hosts
