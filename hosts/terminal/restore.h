// Giving the terminal back: the settings it had before it was taken, the alternate
// screen left, the cursor shown, colours reset and what the encoder set undone, however
// the process ends.
//
// What is given back is kept where a signal handler reaches it, and giving it back is
// async-signal-safe: it is done when the session ends or leaves the picture, and from
// the handlers of every signal whose default action ends the process (a crash, SIGUSR1,
// SIGALRM, SIGPIPE ...), which then take that action.
#pragma once

#include <termios.h>

#include <array>
#include <csignal>
#include <cstddef>
#include <string_view>
#include <vector>

namespace hosts {

// Remembers the terminal at `in` (settings) and `out` (what is written) and reads its
// settings as they are now; false, errno set, when they cannot be read. The
// descriptors in `nonblocking` (-1: none), of files the process shares with others, are
// non-blocking only while the terminal is taken.
bool save_terminal(int in, int out, const std::array<int, 2>& nonblocking);

// The settings saved.
const termios& saved_terminal_settings();

// What undoes the encoder's modes and pictures on the way out (up to 64 bytes kept).
void set_encoder_leave(std::string_view leave);

// Sets `raw` and enters the alternate screen with the cursor hidden and bracketed paste
// on; false, errno set, when the settings cannot be set (EINTR where a signal broke the
// call off: from the background it stops the process with SIGTTOU, and the SIGCONT that
// brings it to the foreground ends the call).
bool take_terminal(const termios& raw);

// Whether the terminal is taken: raw mode and the alternate screen are in force.
bool terminal_taken();

// Whether the process is in the terminal's foreground job, or the terminal has no jobs
// (it is not the controlling one). A background job that sets the terminal or reads
// from it is stopped. Async-signal-safe.
bool terminal_in_foreground();

// Gives the terminal back if it is taken: the saved settings first (a write waits while
// a stalled terminal has no room), then, where a picture was cut off (or may have been),
// the string terminator that ends any sequence or image it broke off and the end of its
// synchronized update, what the encoder undoes, bracketed paste off and the screen
// left. In the background nothing is sent: the terminal is the foreground job's.
// Async-signal-safe.
void give_back(bool picture_cut_off);

// Writes all `n` bytes to `fd`, or as many as it takes before it is gone.
// Async-signal-safe.
void write_all(int fd, const char* p, size_t n);

// While it lives, each signal whose default action ends the process gives the terminal
// back first, then takes that action; one the process was started with ignored stays
// ignored.
class GiveBackOnFatalSignals {
 public:
  GiveBackOnFatalSignals();
  ~GiveBackOnFatalSignals();
  GiveBackOnFatalSignals(const GiveBackOnFatalSignals&) = delete;
  GiveBackOnFatalSignals& operator=(const GiveBackOnFatalSignals&) = delete;

 private:
  const std::vector<int> signals_;
  std::vector<struct sigaction> old_;
};

}  // namespace hosts
