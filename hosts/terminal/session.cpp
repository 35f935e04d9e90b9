// The terminal session: real time, keys from the terminal in raw mode, the monitor
// drawn by an encoder (encoder.h) on the terminal's alternate screen.
//
// Time and waits are those of every real-time host (hosts/shared/real_time.h); a wait
// sleeps in ppoll() until its time or a signal, and keys are read when the program
// looks for one.
//
// Keys are taken from the terminal only as the program asks for them: when it looks at
// an empty console, one whole key, so that whatever it has not asked for stays in the
// terminal's input for the shell once it ends. A Ctrl+C behind other keys is the
// console break once the program has taken the keys before it, as DOS sees it when it
// reaches it in the keyboard buffer. A paste (the terminal is in bracketed paste mode)
// is one key, read to its end, so that none of its text is left for the shell.
//
// Pictures go out through the paced writer (paced_writer.h), which keeps only the newest
// one and, where the terminal answers the device attributes request (DA1), ends each
// with one. Answers come on the terminal's input among the keys; they are read as they
// come, in blocks, up to the first key, and a wait ends for them, for a key, and for
// room for a picture that waits: writing never holds up reading. An answer to the
// questions of start-up that comes after drawing has begun (over a link slower than the
// wait for it) still counts: the picture is drawn as it says from the next on (sixel,
// kitty graphics or 24-bit colour, paced by DA1 once the terminal answers it). At the
// end one more DA1 follows everything sent, and the answers are read until its own, for
// at most two seconds or the round trip and a second where that is longer (ten at
// most; a terminal that never answered DA1, a moment); the keys read on
// the way are put back into the terminal's input, so that the shell reads neither the
// answers nor a gap in what was typed. The end clears the screen before leaving the
// alternate one, so that where that is not honoured (GNU screen by default) nothing
// drawn is left.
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

// How long the answers still owed at the end are waited for (over a slower link, its
// round trip and a second, up to the longest); by a terminal that has never answered
// DA1, for its answer to the questions of start-up.
constexpr int64_t settle_timeout = 2'000'000'000;
constexpr int64_t longest_settle = 10'000'000'000;
constexpr int64_t unanswered_settle_timeout = 300'000'000;
// The beginning of a sequence with nothing more after it for this long is keys.
constexpr int64_t sequence_timeout = 50'000'000;
// A paste with nothing more after it for this long has ended, its end marker lost.
constexpr int64_t paste_timeout = 1'000'000'000;

// How long the terminal's answer to what it can draw is waited for: a slow link's
// round trip and more.
constexpr int64_t detect_timeout = 2'000'000'000;

// What the end writes before leaving the alternate screen: the colours reset and the
// screen cleared, for a terminal that shows the same screen after it.
constexpr std::string_view clear_screen = "\x1b[0m\x1b[H\x1b[2J";

void set_leave(const Encoder& encoder) {
  std::string leave(encoder.leave());
  leave += clear_screen;
  set_encoder_leave(leave);
}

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
  TerminalSession(int own_in, int out, int own_out, std::unique_ptr<Encoder> encoder,
                  Detection detection, Rechoose rechoose);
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
  void device_attributes_answered(bool first);
  void read_answers(int64_t until);
  void settle();
  void leave_terminal();
  bool read_key(Console& console);
  [[noreturn]] void fail(const char* what, int err);

  int in_;   // the terminal's keys and answers, read without blocking (closed here)
  int out_;  // the terminal on standard output: its size
  GiveBackOnFatalSignals give_back_on_fatal_signals_;
  PacedWriter writer_;       // pictures, on our own non-blocking descriptor
  TerminalAnswers answers_;  // all the terminal has answered
  Rechoose rechoose_;
  std::string probe_;       // the shared memory probe, while its answer is owed
  bool answers_coming_;     // a key cut the wait for the answers of start-up short
  int64_t asked_;           // when the questions of start-up were asked (monotonic_ns)
  InputFilter input_;       // the terminal's input read so far: keys not yet decoded
  int64_t held_since_ = 0;  // when input_ began to hold the beginning of a sequence
  KeyDecoder keys_;
  int64_t last_input_ = 0;
  TerminalSize told_;  // what the terminal said of its size at start-up
  bool ask_geometry_;  // it tells the largest image it takes
  struct sigaction old_resize_, old_suspend_, old_continue_;
};

TerminalSession::TerminalSession(int own_in, int out, int own_out, std::unique_ptr<Encoder> encoder,
                                 Detection detection, Rechoose rechoose)
    : in_(own_in),
      out_(out),
      writer_(own_out, std::move(encoder), detection.answers.answered, detection.round_trip, *this),
      answers_(detection.answers),
      rechoose_(std::move(rechoose)),
      probe_(std::move(detection.probe)),
      answers_coming_(detection.cut_short()),
      asked_(detection.asked),
      input_(std::move(detection.input)),
      ask_geometry_(answers_.graphics_w > 0) {
  set_leave(writer_.encoder());
  told_.width_px = answers_.width_px;
  told_.height_px = answers_.height_px;
  told_.graphics_w = answers_.graphics_w;
  told_.graphics_h = answers_.graphics_h;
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
  release_probe(probe_);
  sigaction(SIGWINCH, &old_resize_, nullptr);
  sigaction(SIGTSTP, &old_suspend_, nullptr);
  sigaction(SIGCONT, &old_continue_, nullptr);
  if (in_ != writer_.fd()) close(in_);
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

// The answers still owed read, the picture in flight dropped, and the terminal given
// back as it was.
void TerminalSession::leave_terminal() {
  if (terminal_taken()) settle();
  bool cut_off = writer_.behind();
  writer_.drop();
  give_back(cut_off);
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
    leave_terminal();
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

// Reads what the terminal has sent, in blocks of about an answer, its answers taken out,
// until keys are among it (the keys after those stay in the terminal until the program
// asks for them).
void TerminalSession::read_terminal() {
  while (input_.keys().empty() && input_waiting(in_)) {
    char block[64];
    ssize_t n = read(in_, block, sizeof block);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) break;
    if (n <= 0) throw Halt{128 + SIGHUP};  // the terminal hung up
    bool was_holding = input_.holding();
    for (ssize_t i = 0; i < n; i++) {
      Reply reply;
      if (input_.feed(block[i], reply)) answered(reply);
    }
    if (!was_holding && input_.holding()) held_since_ = now();
  }
  // A lone ESC is the Esc key at once where no answer may be on its way after it; a
  // longer beginning when nothing more came.
  const bool answers_owed = writer_.owed() > 0 || !answers_.answered;
  if (input_.holding() && input_.keys().empty() && !input_waiting(in_) &&
      ((input_.held() == "\x1b" && !answers_owed) || now() - held_since_ >= sequence_timeout)) {
    input_.flush();
  }
}

void TerminalSession::answered(const Reply& reply) {
  if (answers_probe(reply)) release_probe(probe_);
  const bool first = !answers_.answered;
  answers_.take(reply);
  switch (reply.kind) {
    case Reply::device_attributes:
      device_attributes_answered(first);
      writer_.send();
      break;
    case Reply::text_area_pixels:
      if (answers_.width_px != told_.width_px || answers_.height_px != told_.height_px) {
        told_.width_px = answers_.width_px;
        told_.height_px = answers_.height_px;
        resized = 1;
      }
      break;
    case Reply::graphics_geometry: {
      TerminalAnswers geometry;
      geometry.take(reply);
      if (geometry.graphics_w > 0 &&
          (geometry.graphics_w != told_.graphics_w || geometry.graphics_h != told_.graphics_h)) {
        told_.graphics_w = geometry.graphics_w;
        told_.graphics_h = geometry.graphics_h;
        ask_geometry_ = true;
        resized = 1;
      }
      break;
    }
    default: break;
  }
  if (!rechoose_) return;
  if (std::unique_ptr<Encoder> encoder = rechoose_(answers_)) {
    writer_.replace_encoder(std::move(encoder));
    set_leave(writer_.encoder());
    if (terminal_taken()) relayout();  // laid out anew, and drawn whole, by the new encoder
  }
}

// One DA1 answer read; the first is the one to the questions of start-up, which came
// late: the pictures are paced from now on.
void TerminalSession::device_attributes_answered(bool first) {
  if (first) {
    writer_.pace(std::max<int64_t>(monotonic_ns() - asked_, 1));
  } else {
    writer_.answered();
  }
}

// Reads the terminal's input until `until` while answers are owed; whatever else comes
// is kept.
void TerminalSession::read_answers(int64_t until) {
  while (writer_.owed() > 0 || !answers_.answered) {
    int64_t left = until - now();
    if (left <= 0) return;
    char block[64];
    ssize_t n = read_within(in_, left, block, sizeof block);
    if (n < 0) continue;
    if (n == 0) return;
    for (ssize_t i = 0; i < n; i++) {
      Reply reply;
      if (!input_.feed(block[i], reply)) continue;
      if (answers_probe(reply)) release_probe(probe_);
      if (reply.kind != Reply::device_attributes) continue;
      const bool first = !answers_.answered;
      answers_.take(reply);
      device_attributes_answered(first);
    }
  }
}

// The last question goes out after everything sent, and the answers still owed are read
// up to its own (for a while), and the keys read meanwhile and before go back into the
// terminal's input in the order they were typed, with any typed after them. Where the
// system does not let a program put bytes into its terminal's input, those keys are
// lost.
void TerminalSession::settle() {
  // Over a link slower than the bound, as long as its round trip and a second.
  const int64_t bound =
      answers_.answered || answers_coming_
          ? std::clamp(writer_.round_trip() + 1'000'000'000, settle_timeout, longest_settle)
          : unanswered_settle_timeout;
  const int64_t until = now() + bound;
  writer_.finish(until);
  read_answers(until);
  read_answers(now());  // and what is there already
  input_.flush();
  std::string keys = std::move(input_.keys());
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
  // What the terminal sends ends the sleep as it comes, unless keys the program has not
  // asked for are in front of it; so does room for the rest of a picture.
  const bool listen = input_.keys().empty();
  t = std::min(t, writer_.answer_due());
  const bool room = writer_.behind() && now() >= writer_.next_write();
  if (writer_.behind() && !room) t = std::min(t, writer_.next_write());
  int64_t left = t - now();
  if (left > 0) {
    timespec timeout{time_t(left / 1'000'000'000), long(left % 1'000'000'000)};
    pollfd events[2];
    nfds_t n = 0;
    if (listen) events[n++] = {in_, POLLIN, 0};
    if (room) events[n++] = {writer_.fd(), POLLOUT, 0};
    if (ppoll(events, n, &timeout, nullptr) < 0 && errno != EINTR) fail("wait", errno);
    if (!continued && listen && events[0].revents != 0) read_terminal();
  }
  // Continued, maybe in the background (bg): nothing is read or drawn before the
  // terminal is taken again, at the next look at events.
  if (continued) return;
  writer_.send();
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
    leave_terminal();  // text mode: the terminal's own screen comes back
    return;
  }
  if (!terminal_taken()) enter_raw_mode();
  writer_.keep(screen);
  relayout();
}

}  // namespace

std::optional<TerminalLine> open_terminal_line(int in, int out, std::string& why) {
  // Non-blocking is a flag of the open file, which standard input and output share with
  // the shell, so it is not set there: /dev/tty opens the controlling terminal anew, and
  // needs no permission on the terminal's own device (after su it still belongs to the
  // user who logged in, mode 0620, and opening it by its name, or as /proc/self/fd/1, is
  // refused). It is the terminal on standard input and output where that is the
  // controlling terminal of this process's session. Where it is not (under setsid, say),
  // duplicates of them are used instead, their shared files non-blocking only while the
  // terminal is taken.
  const pid_t session = getsid(0);
  TerminalLine line;
  if (tcgetsid(in) == session && tcgetsid(out) == session) {
    line.keys = line.pictures = open("/dev/tty", O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  }
  if (line.keys < 0) {
    line.pictures = fcntl(out, F_DUPFD_CLOEXEC, 0);
    line.keys = line.pictures < 0 ? -1 : fcntl(in, F_DUPFD_CLOEXEC, 0);
  }
  if (line.keys < 0) {
    why = std::string("cannot open the terminal for pictures and keys: ") + std::strerror(errno);
    if (line.pictures >= 0) close(line.pictures);
    return std::nullopt;
  }
  return line;
}

std::unique_ptr<machine::Host> open_terminal_session(int in, int out, TerminalLine line,
                                                     std::unique_ptr<Encoder> encoder,
                                                     Detection detection, std::string& why,
                                                     Rechoose rechoose) {
  if (!save_terminal(in, out,
                     line.shared() ? std::array{line.pictures, line.keys} : std::array{-1, -1})) {
    why = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
    close(line.pictures);
    if (line.shared()) close(line.keys);
    return nullptr;
  }
  return std::make_unique<TerminalSession>(line.keys, out, line.pictures, std::move(encoder),
                                           std::move(detection), std::move(rechoose));
}

std::unique_ptr<machine::Host> open_terminal_host(std::string& why) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    why = "standard input and output are not both a terminal";
    return nullptr;
  }
  std::optional<Capabilities> capabilities = hosts::capabilities(terminal_facts(), why);
  if (!capabilities) return nullptr;
  Questions questions;
  questions.kitty = !capabilities->multiplexer;
  questions.shared_memory = capabilities->same_machine;
  questions.colour = !capabilities->colours_certain;
  std::optional<TerminalLine> line = open_terminal_line(STDIN_FILENO, STDOUT_FILENO, why);
  if (!line) return nullptr;
  Detection detection = ask_terminal(line->keys, STDOUT_FILENO, detect_timeout, questions);
  if (!detection.answers.answered && !detection.cut_short()) {
    std::fprintf(stderr,
                 "torvex: the terminal has not answered what it draws in %d s: drawing in "
                 "character cells until it does\n",
                 int(detect_timeout / 1'000'000'000));
  }
  // An answer that comes late changes the choice from the next picture on.
  EncoderChoice chosen = choose_encoder(*capabilities, detection.answers);
  std::unique_ptr<Encoder> encoder = make_encoder(chosen);
  Rechoose rechoose = [capabilities = *capabilities,
                       chosen](const TerminalAnswers& answers) mutable -> std::unique_ptr<Encoder> {
    EncoderChoice now = choose_encoder(capabilities, answers);
    if (now == chosen) return nullptr;
    chosen = now;
    return make_encoder(now);
  };
  return open_terminal_session(STDIN_FILENO, STDOUT_FILENO, *line, std::move(encoder),
                               std::move(detection), why, std::move(rechoose));
}

}  // namespace hosts
