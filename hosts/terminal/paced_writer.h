// The writer that keeps only the newest picture: output never holds up the 70.086 Hz
// refresh.
//
// Pictures go out through a descriptor of the terminal opened non-blocking (the shell's
// descriptor keeps its flags). A terminal that falls behind gets the rest of the
// picture in flight as it makes room, then the newest picture; the ones in between are
// dropped. Each picture is one synchronized update, which terminals that know it show
// whole.
//
// A terminal takes bytes far faster than it draws them, so where it answered the
// device attributes request (DA1) at start-up, each picture ends with one, and the next
// picture waits for its answer: the terminal is never more than the picture it is
// drawing behind. A terminal that has not answered within a second is not drawing: the
// next picture goes anyway.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "hosts/terminal/encoder.h"
#include "machine/host.h"
#include "machine/vga.h"

namespace hosts {

class PacedWriter {
 public:
  // Writes to `fd`, which it closes, what `encoder` draws, at times of `clock`; `paced`:
  // the terminal answers DA1, one picture on its way at a time.
  PacedWriter(int fd, std::unique_ptr<Encoder> encoder, bool paced, machine::Host& clock);
  ~PacedWriter();
  PacedWriter(const PacedWriter&) = delete;
  PacedWriter& operator=(const PacedWriter&) = delete;

  // `screen` is the newest picture, drawn at the next send.
  void keep(const machine::Screen& screen);
  // The encoder lays the picture out for `size`: its clear, then `then`, go out after
  // the rest of any picture in flight, then the newest picture, whole.
  void relayout(const TerminalSize& size, std::string_view then);
  // Writes what the terminal has room for, and the newest picture once the one before
  // is out (and answered, when paced).
  void send();
  // Drops the picture in flight and the newest one.
  void drop();

  // Bytes are in flight that the terminal had no room for; the next write waits until
  // next_write().
  bool behind() const { return sent_ < output_.size(); }
  int64_t next_write() const { return next_write_; }

  // DA1 answers owed and not yet read; the time by which the last is given up on.
  int owed() const { return owed_; }
  int64_t answer_due() const;
  // An answer is owed and not given up on.
  bool waiting_for_terminal();
  // One DA1 answer was read.
  void answered() {
    if (owed_ > 0) owed_--;
  }
  // The answers still owed will not be read.
  void forget_answers() { owed_ = 0; }

 private:
  int fd_;  // non-blocking
  std::unique_ptr<Encoder> encoder_;
  bool paced_;
  machine::Host& clock_;
  bool asking_ = false;  // the output in flight ends with DA1
  int owed_ = 0;
  int64_t asked_at_ = 0;
  std::string output_;  // the bytes in flight and, after them, nothing
  size_t sent_ = 0;
  int64_t next_write_ = 0;      // no write before this while the terminal is behind
  bool broken_ = false;         // the terminal hung up: nothing more can be shown
  machine::ScreenCopy latest_;  // the newest screen, not yet drawn when fresh_
  bool fresh_ = false;
};

}  // namespace hosts
