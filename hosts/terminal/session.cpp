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
// reaches it in the keyboard buffer.
//
// Output never holds up the 70.086 Hz refresh: pictures go out through a descriptor of
// our own for the terminal, opened non-blocking (the shell's descriptor keeps its
// flags). A terminal that falls behind gets the rest of the picture in flight as it
// makes room, then the newest picture; the ones in between are dropped. Each picture
// is one synchronized update, which terminals that know it show whole.
//
// A terminal takes bytes far faster than it draws them, so where it answered the
// device attributes request (DA1) at start-up, each picture ends with one, and the next
// picture waits for its answer: the terminal is never more than the picture it is
// drawing behind. Answers come on the terminal's input among the keys; they are read
// when owed, up to the first byte of a key, so that keys typed after it stay in the
// terminal. Answers still owed when the program ends are waited for a moment, and the
// keys read on the way put back into the terminal's input, so that the shell reads
// neither the answers nor a gap in what was typed.
//
// The terminal is given back (what the encoder set undone, colours reset, cursor shown,
// alternate screen left, the saved settings restored) when the program sets text mode,
// when the host closes, and from the handlers of every other signal whose default action
// ends the process (a crash, SIGUSR1, SIGALRM, SIGPIPE ...), which then take that
// action. SIGINT, SIGTERM, SIGHUP and SIGQUIT stop the program at its next wait or look
// at the keyboard with status 128 + the signal. SIGTSTP gives the terminal back before
// the process stops; SIGCONT takes it again. SIGWINCH lays the picture out again at
// once.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "hosts/shared/fatal_signals.h"
#include "hosts/shared/real_time.h"
#include "hosts/shared/stop_signals.h"
#include "hosts/terminal/capabilities.h"
#include "hosts/terminal/detect.h"
#include "hosts/terminal/half_blocks.h"
#include "hosts/terminal/keys.h"
#include "hosts/terminal/kitty.h"
#include "hosts/terminal/sixel_encoder.h"
#include "hosts/terminal/space_cells.h"
#include "hosts/terminal/terminal.h"

namespace hosts {

namespace {

using machine::Console;
using machine::Halt;
using machine::Screen;

// What the signal handlers need, set before they are installed: the terminal's
// descriptors and its settings before the session took it.
int tty_in = STDIN_FILENO, tty_out = STDOUT_FILENO;
termios saved_settings;
volatile std::sig_atomic_t taken = 0;  // raw mode and the alternate screen are in force
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t suspended = 0;
volatile std::sig_atomic_t continued = 0;

constexpr char enter_screen[] = "\x1b[?1049h\x1b[?25l";
// Starts with the string terminator, which also ends any sequence or image a dropped
// picture broke off; then what the encoder undoes.
constexpr char end_string[] = "\x1b\\";
constexpr char leave_screen[] = "\x1b[?2026l\x1b[0m\x1b[?25h\x1b[?1049l";
char leave_encoder[64];
size_t leave_encoder_size = 0;
constexpr std::string_view begin_update = "\x1b[?2026h", end_update = "\x1b[?2026l";

// Between writes to a terminal that is behind: fewer, fuller writes, and no wakeup for
// every few kilobytes it reads.
constexpr int64_t write_interval = 500'000;

// The most cells a side that a picture is laid out for: more than any screen shows, and
// a bound on what a terminal's reported size can make the encoder allocate.
constexpr int most_cells = 2048;
// The same for pixels, where the terminal reports them.
constexpr int most_pixels = 16384;

// A terminal that has not answered by then is not drawing: the next picture goes anyway.
constexpr int64_t answer_timeout = 1'000'000'000;
// How long the answers still owed at the end are waited for.
constexpr int64_t settle_timeout = 200'000'000;
// The beginning of a sequence with nothing more after it for this long is keys.
constexpr int64_t sequence_timeout = 50'000'000;

// How long the terminal has to answer what it can draw.
constexpr int64_t detect_timeout = 150'000'000;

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
  tcsetattr(tty_in, TCSANOW, &saved_settings);
  write_all(tty_out, end_string, sizeof end_string - 1);
  write_all(tty_out, leave_encoder, leave_encoder_size);
  write_all(tty_out, leave_screen, sizeof leave_screen - 1);
  errno = saved_errno;
}

// Whether the terminal has sent bytes not yet read (or has hung up).
bool input_waiting() {
  pollfd key{tty_in, POLLIN, 0};
  return poll(&key, 1, 0) > 0;
}

void on_resize(int) { resized = 1; }
void on_suspend(int) { suspended = 1; }
void on_continue(int) { continued = 1; }
void on_fatal(int sig) {
  give_back();
  raise(sig);  // SA_RESETHAND restored the default action: the signal ends the process
}

class TerminalSession : public RealTimeHost {
 public:
  TerminalSession(int out, std::unique_ptr<Encoder> encoder, const TerminalAnswers& caps,
                  std::string typed);
  ~TerminalSession() override;

  void pump(Console& console) override;
  void present(const Screen& screen) override;
  void mode_changed(uint8_t mode, const Screen& screen) override;

 private:
  void take_events() override;
  void sleep_on_events(int64_t t) override;
  void enter_raw_mode();
  void drop_output();
  void relayout();
  void read_terminal();
  void answered(const Reply& reply);
  bool waiting_for_terminal();
  void settle();
  bool read_key(Console& console);
  void keep(const Screen& screen);
  void send();
  [[noreturn]] void fail(const char* what, int err);

  int out_;  // our own non-blocking descriptor of the terminal
  std::unique_ptr<Encoder> encoder_;
  InputFilter input_;       // the terminal's input read so far: keys not yet decoded
  int64_t held_since_ = 0;  // when input_ began to hold the beginning of a sequence
  KeyDecoder keys_;
  int64_t last_input_ = 0;
  bool paced_;           // the terminal answers DA1: one picture on its way at a time
  bool asking_ = false;  // the output in flight ends with DA1
  int owed_ = 0;         // DA1 answers not yet read
  int64_t asked_at_ = 0;
  TerminalSize told_;   // what the terminal said of its size at start-up
  bool ask_geometry_;   // it tells the largest image it takes
  std::string output_;  // the bytes in flight and, after them, nothing
  size_t sent_ = 0;
  int64_t next_write_ = 0;  // no write before this while the terminal is behind
  bool output_broken_ = false;
  machine::ScreenCopy latest_;  // the newest screen, not yet drawn when fresh_
  bool fresh_ = false;
  const std::vector<int> fatal_signals_ = hosts::fatal_signals();
  std::vector<struct sigaction> old_fatal_;
  struct sigaction old_resize_, old_suspend_, old_continue_;
};

TerminalSession::TerminalSession(int out, std::unique_ptr<Encoder> encoder,
                                 const TerminalAnswers& caps, std::string typed)
    : out_(out),
      encoder_(std::move(encoder)),
      paced_(caps.answered),
      ask_geometry_(caps.graphics_w > 0) {
  input_.keys() = std::move(typed);
  told_.width_px = caps.width_px;
  told_.height_px = caps.height_px;
  told_.graphics_w = caps.graphics_w;
  told_.graphics_h = caps.graphics_h;
  std::string_view leave = encoder_->leave();
  leave_encoder_size = std::min(leave.size(), sizeof leave_encoder);
  std::copy_n(leave.begin(), leave_encoder_size, leave_encoder);
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = on_resize;
  sigaction(SIGWINCH, &sa, &old_resize_);
  sa.sa_handler = on_suspend;
  sigaction(SIGTSTP, &sa, &old_suspend_);
  sa.sa_handler = on_continue;
  sigaction(SIGCONT, &sa, &old_continue_);
  sa.sa_handler = on_fatal;
  sa.sa_flags = SA_RESETHAND;
  // Each gives the terminal back first.
  old_fatal_.resize(fatal_signals_.size());
  for (size_t i = 0; i < fatal_signals_.size(); i++) {
    sigaction(fatal_signals_[i], &sa, &old_fatal_[i]);
    if (old_fatal_[i].sa_handler == SIG_IGN) sigaction(fatal_signals_[i], &old_fatal_[i], nullptr);
  }
}

TerminalSession::~TerminalSession() {
  if (taken) settle();
  give_back();
  sigaction(SIGWINCH, &old_resize_, nullptr);
  sigaction(SIGTSTP, &old_suspend_, nullptr);
  sigaction(SIGCONT, &old_continue_, nullptr);
  for (size_t i = 0; i < fatal_signals_.size(); i++) {
    sigaction(fatal_signals_[i], &old_fatal_[i], nullptr);
  }
  close(out_);
}

void TerminalSession::enter_raw_mode() {
  termios raw = saved_settings;
  // Every key as it is typed, unechoed, with Ctrl+C, Ctrl+S, Ctrl+Z and Enter as bytes;
  // output as it is, which the terminal driver then copies whole instead of looking at
  // every byte.
  raw.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~tcflag_t(OPOST);
  raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(tty_in, TCSANOW, &raw) != 0) fail("set the terminal to raw mode", errno);
  taken = 1;
  write_all(tty_out, enter_screen, sizeof enter_screen - 1);
}

[[noreturn]] void TerminalSession::fail(const char* what, int err) {
  give_back();
  std::fprintf(stderr, "torvex: cannot %s: %s\n", what, std::strerror(err));
  throw Halt{1};
}

void TerminalSession::take_events() {
  if (suspended) {
    suspended = 0;
    bool had = taken;
    drop_output();
    if (taken) settle();
    give_back();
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
    if (taken) {
      enter_raw_mode();
      resized = 1;
    }
  }
  if (resized) {
    resized = 0;
    if (taken) relayout();
  }
  if (taken && owed_ > 0) read_terminal();
}

void TerminalSession::drop_output() {
  output_.clear();
  sent_ = 0;
  fresh_ = false;
  asking_ = false;
}

void TerminalSession::relayout() {
  winsize ws{};
  if (ioctl(tty_out, TIOCGWINSZ, &ws) != 0) ws = winsize{};  // no size: draw nothing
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
  encoder_->resize(size, output_);
  // The largest image may have changed with the terminal's size: its answer lays the
  // picture out again if so.
  if (ask_geometry_) output_ += "\x1b[?2;1;0S";
  fresh_ = true;
  send();
}

// Reads what the terminal has sent, its answers taken out, until the first byte of a
// key (the keys after it stay in the terminal until the program asks for them).
void TerminalSession::read_terminal() {
  while (input_.keys().empty() && input_waiting()) {
    char byte;
    ssize_t n = read(tty_in, &byte, 1);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) break;
    if (n <= 0) throw Halt{128 + SIGHUP};  // the terminal hung up
    bool was_holding = input_.holding();
    Reply reply;
    if (input_.feed(byte, reply)) answered(reply);
    if (!was_holding && input_.holding()) held_since_ = now();
  }
  // A lone ESC is the Esc key at once; a longer beginning when nothing more came.
  if (input_.holding() && input_.keys().empty() && !input_waiting() &&
      (input_.held() == "\x1b" || now() - held_since_ >= sequence_timeout)) {
    input_.flush();
  }
}

void TerminalSession::answered(const Reply& reply) {
  if (reply.kind == Reply::device_attributes) {
    if (owed_ > 0) owed_--;
    if (owed_ == 0) send();
  } else if (reply.kind == Reply::graphics_geometry) {
    TerminalAnswers caps;
    caps.take(reply);
    if (caps.graphics_w > 0 &&
        (caps.graphics_w != told_.graphics_w || caps.graphics_h != told_.graphics_h)) {
      told_.graphics_w = caps.graphics_w;
      told_.graphics_h = caps.graphics_h;
      resized = 1;
    }
  }
}

bool TerminalSession::waiting_for_terminal() {
  return owed_ > 0 && now() - asked_at_ < answer_timeout;
}

// The answers still owed are read (for a while), and the keys read meanwhile and before
// go back into the terminal's input in the order they were typed, with any typed after
// them. Where the system does not let a program put bytes into its terminal's input,
// those keys are lost.
void TerminalSession::settle() {
  if (owed_ == 0 && input_.keys().empty() && !input_.holding()) return;
  std::string keys;
  const int64_t until = now() + settle_timeout;
  auto take = [&](bool wait) {
    int64_t left = until - now();
    pollfd p{tty_in, POLLIN, 0};
    if (poll(&p, 1, wait ? int(std::max<int64_t>(left, 0) / 1'000'000) : 0) <= 0) return false;
    char byte;
    if (read(tty_in, &byte, 1) != 1) return false;
    Reply reply;
    if (input_.feed(byte, reply) && reply.kind == Reply::device_attributes && owed_ > 0) {
      owed_--;
    }
    return true;
  };
  while (owed_ > 0 && now() < until && take(true)) {
  }
  while (take(false)) {
  }
  input_.flush();
  keys = std::move(input_.keys());
  input_.keys().clear();
  owed_ = 0;
  for (char c : keys) {
    if (ioctl(tty_in, TIOCSTI, &c) != 0) break;
  }
}

void TerminalSession::send() {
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
    if (asking_ && !output_broken_) {
      asking_ = false;
      owed_++;
      asked_at_ = now();
    }
    if (!fresh_ || output_broken_ || waiting_for_terminal()) return;
    fresh_ = false;
    output_ = begin_update;
    encoder_->draw(latest_.view(), output_);
    if (output_.size() == begin_update.size()) {
      output_.clear();  // nothing changed
      return;
    }
    output_ += end_update;
    if (paced_) {
      output_ += device_attributes_request;
      asking_ = true;
    }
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
  bool behind = sent_ < output_.size();
  if (behind) t = std::min(t, next_write_);
  // An answer owed ends the sleep as it comes, unless keys the program has not asked
  // for are in front of it.
  bool listen = owed_ > 0 && input_.keys().empty();
  if (owed_ > 0) t = std::min(t, asked_at_ + answer_timeout);
  int64_t left = t - now();
  if (left > 0) {
    timespec timeout{time_t(left / 1'000'000'000), long(left % 1'000'000'000)};
    pollfd answer{tty_in, POLLIN, 0};
    if (ppoll(&answer, listen ? 1 : 0, &timeout, nullptr) < 0 && errno != EINTR) {
      fail("wait", errno);
    }
  }
  if (listen) read_terminal();
  if (behind || !waiting_for_terminal()) send();
}

void TerminalSession::pump(Console& console) {
  check_stop_signals();
  take_events();
  if (console.waiting()) return;  // the program has not taken the last key yet
  if (!read_key(console) && keys_.holding() && now() - last_input_ >= sequence_timeout) {
    keys_.flush(console);  // the rest of that sequence is not coming
  }
}

void TerminalSession::keep(const Screen& screen) {
  latest_.copy(screen);
  fresh_ = true;
}

void TerminalSession::present(const Screen& screen) {
  keep(screen);
  send();
}

void TerminalSession::mode_changed(uint8_t mode, const Screen& screen) {
  if (mode != 0x13) {
    // Text mode: the terminal's own screen comes back; a picture in flight is dropped.
    drop_output();
    if (taken) settle();
    give_back();
    return;
  }
  if (!taken) enter_raw_mode();
  keep(screen);
  relayout();
}

}  // namespace

std::unique_ptr<machine::Host> open_terminal_session(int in, int out,
                                                     std::unique_ptr<Encoder> encoder,
                                                     const TerminalAnswers& caps, std::string typed,
                                                     std::string& why) {
  const char* name = ttyname(out);
  if (name == nullptr) {
    why = std::string("cannot name the terminal on standard output: ") + std::strerror(errno);
    return nullptr;
  }
  int own = open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (own < 0) {
    why = std::string("cannot open ") + name + ": " + std::strerror(errno);
    return nullptr;
  }
  if (tcgetattr(in, &saved_settings) != 0) {
    why = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
    close(own);
    return nullptr;
  }
  tty_in = in;
  tty_out = out;
  return std::make_unique<TerminalSession>(own, std::move(encoder), caps, std::move(typed));
}

std::unique_ptr<machine::Host> open_terminal_host(std::string& why) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    why = "standard input and output are not both a terminal";
    return nullptr;
  }
  std::optional<Capabilities> can = capabilities(terminal_facts(), why);
  if (!can) return nullptr;
  std::string typed;
  const TerminalAnswers answers =
      ask_terminal(STDIN_FILENO, STDOUT_FILENO, detect_timeout, !can->colours_certain, typed);
  std::unique_ptr<Encoder> encoder;
  if (answers.kitty_graphics) {
    encoder = std::make_unique<KittyEncoder>(answers.kitty_shared_memory);
  } else if (answers.sixel) {
    encoder = std::make_unique<SixelEncoder>();
  } else {
    // A terminal that gives the 24-bit colours back as they were set takes them.
    ColourMode colours =
        answers.told_colour && answers.direct_colour ? ColourMode::direct : can->colours;
    if (can->utf8) {
      encoder = std::make_unique<HalfBlocks>(colours);
    } else {
      encoder = std::make_unique<SpaceCells>(colours);
    }
  }
  return open_terminal_session(STDIN_FILENO, STDOUT_FILENO, std::move(encoder), answers,
                               std::move(typed), why);
}

}  // namespace hosts
