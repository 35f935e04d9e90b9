#include "hosts/terminal/paced_writer.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "hosts/terminal/replies.h"

namespace hosts {

namespace {

constexpr std::string_view begin_update = "\x1b[?2026h", end_update = "\x1b[?2026l";

// Between writes to a terminal that is behind: it reads a few kilobytes at a time.
constexpr int64_t write_interval = 500'000;

// What may wait in the link and the terminal beyond the round trip.
constexpr int64_t queue_time = 100'000'000;

// An answer not come a second after the round trip is given up on: the next picture goes.
constexpr int64_t answer_timeout = 1'000'000'000;

// Pictures on their way at most: about two seconds of them, past any round trip a
// person waits through.
constexpr size_t most_in_flight = 140;

}  // namespace

PacedWriter::PacedWriter(int fd, std::unique_ptr<Encoder> encoder, bool paced, int64_t round_trip,
                         machine::Host& clock)
    : fd_(fd),
      encoder_(std::move(encoder)),
      paced_(paced),
      clock_(clock),
      round_trip_(round_trip) {}

PacedWriter::~PacedWriter() { close(fd_); }

void PacedWriter::keep(const machine::Screen& screen) {
  latest_.copy(screen);
  fresh_ = true;
}

void PacedWriter::relayout(const TerminalSize& size, std::string_view then) {
  encoder_->resize(size, output_);
  output_ += then;
  fresh_ = true;
  send();
}

void PacedWriter::replace_encoder(std::unique_ptr<Encoder> encoder) {
  encoder_ = std::move(encoder);
}

void PacedWriter::drop() {
  output_.clear();
  sent_ = 0;
  fresh_ = false;
  asking_ = false;
}

int64_t PacedWriter::answer_due() const {
  return asked_.empty() ? std::numeric_limits<int64_t>::max()
                        : asked_.front() + round_trip_ + answer_timeout;
}

void PacedWriter::pace(int64_t round_trip) {
  paced_ = true;
  round_trip_ = round_trip_ > 0 ? std::min(round_trip_, round_trip) : round_trip;
}

void PacedWriter::answered() {
  if (given_up_ > 0) {
    given_up_--;  // the answers come in order: the oldest was given up on
    return;
  }
  if (asked_.empty()) return;
  const int64_t took = clock_.now() - asked_.front();
  asked_.pop_front();
  round_trip_ = round_trip_ > 0 ? std::min(round_trip_, took) : std::max<int64_t>(took, 1);
  if (took <= round_trip_ + queue_time) {
    window_ = std::min(window_ + 1, most_in_flight);
  } else {
    window_ = std::max<size_t>(window_ / 2, 1);
  }
}

void PacedWriter::forget_answers() {
  asked_.clear();
  given_up_ = 0;
}

bool PacedWriter::room() {
  const int64_t now = clock_.now();
  if (!asked_.empty() && now >= answer_due()) {
    // The terminal is not answering: none of those asked is waited for any more.
    given_up_ += int(asked_.size());
    asked_.clear();
    window_ = 1;
  }
  return asked_.empty() || (asked_.size() < std::min<size_t>(window_, encoder_->most_in_flight()) &&
                            now - asked_.front() < round_trip_ + queue_time);
}

bool PacedWriter::write_out() {
  while (sent_ < output_.size() && !broken_) {
    ssize_t n = write(fd_, output_.data() + sent_, output_.size() - sent_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return false;  // no room after all: poll says when
    if (n < 0) {
      broken_ = true;  // the terminal hung up: nothing more can be shown
      break;
    }
    sent_ += size_t(n);
    if (sent_ < output_.size()) {
      // It took what it had room for: the rest once it has had time to read that much
      // and poll says there is room, in fewer, fuller writes.
      next_write_ = clock_.now() + write_interval;
      return false;
    }
  }
  output_.clear();
  sent_ = 0;
  if (asking_ && !broken_) asked_.push_back(clock_.now());
  asking_ = false;
  return true;
}

void PacedWriter::send() {
  if (clock_.now() < next_write_) return;
  for (;;) {
    if (!write_out()) return;  // newer pictures wait; all but the last are dropped
    // Asked even with no picture waiting: an answer too late is given up on now.
    const bool may_draw = !paced_ || room();
    if (!fresh_ || broken_ || !may_draw) return;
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

void PacedWriter::finish(int64_t until) {
  const bool broken_off = sent_ > 0 && behind();
  drop();
  if (broken_off) {
    output_ = "\x1b\\";  // ends the image or sequence it broke off
    output_ += end_update;
  }
  if (paced_) {
    output_ += device_attributes_request;
    asking_ = true;
  }
  while (!write_out()) {
    int64_t left = until - clock_.now();
    if (left <= 0) break;
    pollfd room{fd_, POLLOUT, 0};
    poll(&room, 1, int((left + 999'999) / 1'000'000));
  }
  drop();
}

}  // namespace hosts
