// The paced writer over a long round trip: which pictures go when, as the terminal's
// answers come, on a clock of the test's own, into a pipe the test reads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>

#include "hosts/terminal/paced_writer.h"

namespace {

constexpr int64_t ms = 1'000'000;

// A clock that moves only when told.
class TestClock : public machine::Host {
 public:
  int64_t now() override { return t; }
  void wait_until(int64_t) override {}
  void pump(machine::Console&) override {}
  void present(const machine::Screen&) override {}
  void mode_changed(uint8_t, const machine::Screen&) override {}
  int64_t t = 0;
};

// Draws "<n>" for a screen whose first pixel is n, padded to `size` bytes.
class NumberEncoder : public hosts::Encoder {
 public:
  explicit NumberEncoder(size_t size) : size_(size) {}
  void resize(const hosts::TerminalSize&, std::string&) override {}
  void draw(const machine::Screen& screen, std::string& out) override {
    std::string picture = "<" + std::to_string(screen.pixels[0]) + ">";
    picture.resize(std::max(size_, picture.size()), '.');
    out += picture;
  }

 private:
  size_t size_;
};

class PacedWriter : public testing::Test {
 protected:
  void open(bool paced, int64_t round_trip, size_t picture_size = 0) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
    read_end_ = fds[0];
    writer_ = std::make_unique<hosts::PacedWriter>(
        fds[1], std::make_unique<NumberEncoder>(picture_size), paced, round_trip, clock_);
  }
  void TearDown() override {
    writer_.reset();
    if (read_end_ >= 0) close(read_end_);
  }
  // Picture n is the newest at time t (ms), and the writer sends what it may.
  void show(uint8_t n, int64_t t) {
    clock_.t = t * ms;
    screen_.pixels[0] = n;
    writer_->keep(screen_.view());
    writer_->send();
  }
  // Answers at time t (ms).
  void answer(int64_t t) {
    clock_.t = t * ms;
    writer_->answered();
    writer_->send();
  }
  // What the pipe holds, the updates' frames taken out.
  std::string sent() {
    std::string out;
    char buf[65536];
    fcntl(read_end_, F_SETFL, O_NONBLOCK);
    for (ssize_t n; (n = read(read_end_, buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
    for (std::string frame : {"\x1b[?2026h", "\x1b[?2026l"}) {
      for (size_t at; (at = out.find(frame)) != std::string::npos;) out.erase(at, frame.size());
    }
    return out;
  }

  TestClock clock_;
  int read_end_ = -1;
  std::unique_ptr<hosts::PacedWriter> writer_;
  machine::ScreenCopy screen_;
};

TEST_F(PacedWriter, UnpacedEveryPictureGoesWithoutAQuestion) {
  open(false, 0);
  show(1, 0);
  show(2, 14);
  EXPECT_EQ(sent(), "<1><2>");
  EXPECT_EQ(writer_->owed(), 0);
}

// Two pictures may be on their way at first; each answer in time lets one more go, and
// the newest goes, not the ones between.
TEST_F(PacedWriter, PicturesInFlightGrowWithAnswersInTime) {
  open(true, 300 * ms);
  show(1, 0);
  show(2, 14);
  show(3, 28);
  show(4, 42);
  EXPECT_EQ(sent(), "<1>\x1b[c<2>\x1b[c");
  EXPECT_EQ(writer_->owed(), 2);
  answer(300);  // picture 1's, in the round trip: three may be on their way now
  EXPECT_EQ(sent(), "<4>\x1b[c");
  show(5, 320);
  EXPECT_EQ(sent(), "<5>\x1b[c");
  show(6, 330);
  EXPECT_EQ(sent(), "");
  EXPECT_EQ(writer_->owed(), 3);
}

// However many may be on their way, none goes while the oldest unanswered was asked
// longer ago than the round trip and a tenth of a second: the link and the terminal
// hold no more than that.
TEST_F(PacedWriter, NoPictureWhileTheOldestAnswerIsLate) {
  open(true, 100 * ms);
  int64_t t = 0;
  uint8_t n = 1;
  for (int i = 0; i < 6; i++, t += 100) {  // answers in the round trip: the window grows
    show(n++, t);
    answer(t + 100);
  }
  sent();
  show(n++, t);  // picture 7, asked at t
  show(n++, t + 10);
  EXPECT_EQ(sent(), "<7>\x1b[c<8>\x1b[c");
  show(n++, t + 150);  // the oldest asked 150 ms ago: within 200
  EXPECT_EQ(sent(), "<9>\x1b[c");
  show(n++, t + 210);  // 210 ms: no more
  EXPECT_EQ(sent(), "");
  answer(t + 220);  // 7's is in; 8 was asked 210 ms ago
  EXPECT_EQ(sent(), "");
  answer(t + 230);  // 8's: 9 was asked 80 ms ago, room again for the newest
  EXPECT_EQ(sent(), "<10>\x1b[c");
}

// An answer not come a second after the round trip is given up on: the next picture
// goes, and the late answer, when it comes, is taken as that one's.
TEST_F(PacedWriter, AnAnswerGivenUpOnStillCounts) {
  open(true, 300 * ms);
  show(1, 0);
  show(2, 14);
  show(3, 28);
  EXPECT_EQ(sent(), "<1>\x1b[c<2>\x1b[c");
  EXPECT_EQ(writer_->answer_due(), 1300 * ms);
  show(4, 1300);
  EXPECT_EQ(sent(), "<4>\x1b[c");
  EXPECT_EQ(writer_->owed(), 3);
  answer(1400);  // picture 1's
  answer(1410);  // picture 2's
  EXPECT_EQ(writer_->owed(), 1);
}

// The end asks once more where the terminal answers, after ending a picture it broke
// off; a terminal that does not answer is asked nothing.
TEST_F(PacedWriter, FinishEndsWhatItBrokeOffAndAsksOnceMore) {
  open(true, 300 * ms, 200'000);  // more than a pipe holds
  show(1, 0);
  ASSERT_TRUE(writer_->behind());
  // The terminal reads on as the end waits for room.
  const std::string end = "\x1b\\\x1b[?2026l\x1b[c";
  std::string got;
  std::thread terminal([&] {
    char buf[65536];
    while (got.size() < end.size() || got.compare(got.size() - end.size(), end.size(), end)) {
      ssize_t n = read(read_end_, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, size_t(n));
    }
  });
  writer_->finish(5000 * ms);
  terminal.join();
  EXPECT_EQ(got.substr(0, 11), "\x1b[?2026h<1>");
  EXPECT_LT(got.size(), 200'000u);  // the rest of the picture dropped
  EXPECT_EQ(got.find_first_not_of('.', 11), got.size() - end.size());
  EXPECT_EQ(writer_->owed(), 1);
}

TEST_F(PacedWriter, FinishAsksNothingOfATerminalThatDoesNotAnswer) {
  open(false, 0);
  show(1, 0);
  sent();
  writer_->finish(0);
  EXPECT_EQ(sent(), "");
}

}  // namespace
