// The writer that keeps only the newest picture: output never holds up the 70.086 Hz
// refresh.
//
// Pictures go out through a descriptor of the terminal opened non-blocking (the shell's
// descriptor keeps its flags). A terminal that falls behind gets the rest of the
// picture in flight as it makes room (the session waits for room with poll, a moment
// after each write that filled it), then the newest picture; the ones in between are dropped. Each
// picture is one synchronized update, which terminals that know it show whole.
//
// A terminal takes bytes far faster than it draws them, and a link holds more than
// either, so where the terminal answers the device attributes request (DA1), each
// picture ends with one and the terminal's answers pace the pictures. The round trip is
// measured from them: the shortest seen is the link's own (the first is the answer to
// the queries at start-up). More than one picture may be on its way, as many as keep
// the link busy, but a new one goes only while the oldest unanswered was asked less
// than that round trip and a tenth of a second ago: what waits in the link and the
// terminal for its turn is never more than about a tenth of a second of drawing, and
// the terminal shows what the program drew that long ago plus the link's one way. How
// many may be on their way grows by one with each answer that comes in that time, and
// halves with each that does not; a second beyond the round trip without an answer,
// the answers owed are given up on (each is still read when it comes) and the next
// picture goes.
#pragma once

#include <cstdint>
#include <deque>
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
  // the terminal answers DA1, `round_trip` after it was asked at start-up (0: unknown).
  PacedWriter(int fd, std::unique_ptr<Encoder> encoder, bool paced, int64_t round_trip,
              machine::Host& clock);
  ~PacedWriter();
  PacedWriter(const PacedWriter&) = delete;
  PacedWriter& operator=(const PacedWriter&) = delete;

  // `screen` is the newest picture, drawn at the next send.
  void keep(const machine::Screen& screen);
  // The encoder lays the picture out for `size`: its clear, then `then`, go out after
  // the rest of any picture in flight, then the newest picture, whole.
  void relayout(const TerminalSize& size, std::string_view then);
  // Draws with `encoder` from the next relayout on.
  void replace_encoder(std::unique_ptr<Encoder> encoder);
  const Encoder& encoder() const { return *encoder_; }
  // The terminal answers DA1 after all, `round_trip` after it was asked: pictures are
  // paced from now on.
  void pace(int64_t round_trip);
  // The shortest round trip seen, 0 if none.
  int64_t round_trip() const { return round_trip_; }
  // Writes what the terminal has room for, and the newest picture once the one before
  // is out and the answers leave room for it.
  void send();
  // Drops the picture in flight and the newest one.
  void drop();
  // The last thing sent: drops the newest picture, ends one broken off, and, where the
  // terminal answers DA1, asks once more (its answer comes after all the others); all
  // of it written by `until`, waiting for room. The caller reads the answers owed.
  void finish(int64_t until);

  // Bytes are in flight that the terminal had no room for: the writer wants `fd()` to
  // be writable, from next_write() on.
  bool behind() const { return sent_ < output_.size(); }
  int fd() const { return fd_; }
  int64_t next_write() const { return next_write_; }

  // DA1 answers owed and not yet read, those given up on included.
  int owed() const { return int(asked_.size()) + given_up_; }
  // When the oldest answer waited for is given up on (none: the largest time).
  int64_t answer_due() const;
  // One DA1 answer was read.
  void answered();
  // The answers still owed will not be read.
  void forget_answers();

 private:
  // Whether a new picture may go now, as the answers tell.
  bool room();
  // Writes what it can of the output; false once the terminal has no room.
  bool write_out();

  int fd_;  // non-blocking
  std::unique_ptr<Encoder> encoder_;
  bool paced_;
  machine::Host& clock_;
  bool asking_ = false;        // the output in flight ends with DA1
  std::deque<int64_t> asked_;  // when each answer waited for was asked, oldest first
  int given_up_ = 0;           // answers no longer waited for, still to come
  int64_t round_trip_;         // the shortest seen; 0 until one is
  size_t window_ = 2;          // pictures that may be on their way
  std::string output_;         // the bytes in flight and, after them, nothing
  size_t sent_ = 0;
  int64_t next_write_ = 0;      // no write before this while the terminal is behind
  bool broken_ = false;         // the terminal hung up: nothing more can be shown
  machine::ScreenCopy latest_;  // the newest screen, not yet drawn when fresh_
  bool fresh_ = false;
};

}  // namespace hosts
