#include "hosts/terminal/paced_writer.h"

#include <unistd.h>

#include <cerrno>

#include "hosts/terminal/replies.h"

namespace hosts {

namespace {

constexpr std::string_view begin_update = "\x1b[?2026h", end_update = "\x1b[?2026l";

// Between writes to a terminal that is behind: fewer, fuller writes, and no wakeup for
// every few kilobytes it reads.
constexpr int64_t write_interval = 500'000;

// A terminal that has not answered by then is not drawing: the next picture goes anyway.
constexpr int64_t answer_timeout = 1'000'000'000;

}  // namespace

PacedWriter::PacedWriter(int fd, std::unique_ptr<Encoder> encoder, bool paced, machine::Host& clock)
    : fd_(fd), encoder_(std::move(encoder)), paced_(paced), clock_(clock) {}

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

void PacedWriter::drop() {
  output_.clear();
  sent_ = 0;
  fresh_ = false;
  asking_ = false;
}

int64_t PacedWriter::answer_due() const { return asked_at_ + answer_timeout; }

bool PacedWriter::waiting_for_terminal() {
  return owed_ > 0 && clock_.now() - asked_at_ < answer_timeout;
}

void PacedWriter::send() {
  for (;;) {
    while (sent_ < output_.size() && !broken_) {
      if (clock_.now() < next_write_) return;
      size_t want = output_.size() - sent_;
      ssize_t n = write(fd_, output_.data() + sent_, want);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN) {
        broken_ = true;  // the terminal hung up: nothing more can be shown
        break;
      }
      size_t took = n > 0 ? size_t(n) : 0;
      sent_ += took;
      if (took < want) {
        // The terminal is behind: it gets more once it has had time to read what it
        // has (its buffer holds a few ms of output); newer pictures wait, and all but
        // the last are dropped.
        next_write_ = clock_.now() + write_interval;
        return;
      }
    }
    output_.clear();
    sent_ = 0;
    if (asking_ && !broken_) {
      asking_ = false;
      owed_++;
      asked_at_ = clock_.now();
    }
    if (!fresh_ || broken_ || waiting_for_terminal()) return;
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

}  // namespace hosts
