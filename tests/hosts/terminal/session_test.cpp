// The terminal session and its encoder: what the session hands an encoder, and what it
// does with the bytes the encoder gives back, on a pseudo-terminal of the test's own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "hosts/terminal/session.h"

namespace {

// Records each call and answers with bytes that name it.
struct Calls {
  std::vector<hosts::TerminalSize> sizes;
  std::vector<uint8_t> first_pixels;  // pixel 0 of each screen drawn
};

class FakeEncoder : public hosts::Encoder {
 public:
  explicit FakeEncoder(Calls& calls) : calls_(calls) {}
  void resize(const hosts::TerminalSize& size, std::string& out) override {
    calls_.sizes.push_back(size);
    out += "<resize>";
  }
  void draw(const machine::Screen& screen, std::string& out) override {
    calls_.first_pixels.push_back(screen.pixels[0]);
    if (screen.pixels[0] == big) {
      out += "\x1bP" + std::string(1 << 20, '?');  // more than a terminal takes at once
    } else if (screen.pixels[0] != 0) {
      out += "<draw " + std::to_string(screen.pixels[0]) + ">";
    }
  }
  static constexpr uint8_t big = 255;

 private:
  Calls& calls_;
};

class TerminalSession : public ::testing::Test {
 protected:
  void SetUp() override {
    winsize ws{};
    ws.ws_col = 40;
    ws.ws_row = 12;
    ws.ws_xpixel = 320;
    ws.ws_ypixel = 192;
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &ws), 0);
    ASSERT_EQ(tcgetattr(slave_, &before_), 0);
    std::string why;
    // A terminal that answered nothing at start-up: pictures are not paced by its answers.
    std::optional<hosts::TerminalLine> line = hosts::open_terminal_line(slave_, slave_, why);
    ASSERT_TRUE(line) << why;
    host_ = hosts::open_terminal_session(
        slave_, slave_, *line, std::make_unique<FakeEncoder>(calls_), hosts::Detection{}, why);
    ASSERT_TRUE(host_) << why;
    screen_.palette[1] = {63, 63, 0};
  }

  void TearDown() override {
    host_.reset();
    close(slave_);
    close(master_);
  }

  // Everything the terminal has been sent so far.
  std::string sent() {
    std::string out;
    char buf[4096];
    pollfd p{master_, POLLIN, 0};
    while (poll(&p, 1, 100) > 0) {
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, size_t(n));
    }
    return out;
  }

  int master_ = -1, slave_ = -1;
  termios before_{};
  Calls calls_;
  std::unique_ptr<machine::Host> host_;
  machine::ScreenCopy screen_;
};

TEST_F(TerminalSession, HandsTheEncoderTheSizeThenEachPictureInOneUpdate) {
  screen_.pixels[0] = 1;
  host_->mode_changed(0x13, screen_.view());
  ASSERT_EQ(calls_.sizes.size(), 1u);
  EXPECT_EQ(calls_.sizes[0], (hosts::TerminalSize{40, 12, 320, 192}));
  EXPECT_EQ(calls_.first_pixels, std::vector<uint8_t>{1});
  // The alternate screen and no cursor, then the layout and the picture as one
  // synchronized update.
  EXPECT_EQ(sent(), "\x1b[?1049h\x1b[?25l\x1b[?2004h<resize>\x1b[?2026h<draw 1>\x1b[?2026l");

  screen_.pixels[0] = 2;
  host_->present(screen_.view());
  EXPECT_EQ(sent(), "\x1b[?2026h<draw 2>\x1b[?2026l");
}

TEST_F(TerminalSession, SendsNothingWhenThePictureDoesNotChange) {
  host_->mode_changed(0x13, screen_.view());  // pixel 0 is 0: the fake draws nothing
  sent();
  host_->present(screen_.view());
  EXPECT_EQ(sent(), "");
  EXPECT_EQ(calls_.first_pixels.size(), 2u);
}

TEST_F(TerminalSession, TextModeGivesTheTerminalBack) {
  host_->mode_changed(0x13, screen_.view());
  termios raw{};
  ASSERT_EQ(tcgetattr(slave_, &raw), 0);
  EXPECT_FALSE(raw.c_lflag & ICANON);
  // The pty is no controlling terminal: pictures go out on the file the test shares,
  // non-blocking only while the terminal is taken.
  EXPECT_TRUE(fcntl(slave_, F_GETFL) & O_NONBLOCK);
  sent();
  host_->mode_changed(0x03, screen_.view());
  // Every picture went out whole: nothing to end but the screen's modes, the screen
  // cleared first, for a terminal that shows the same screen after the alternate one.
  EXPECT_EQ(sent(), "\x1b[0m\x1b[H\x1b[2J\x1b[0m\x1b[?2004l\x1b[?25h\x1b[?1049l");
  termios after{};
  ASSERT_EQ(tcgetattr(slave_, &after), 0);
  EXPECT_EQ(after.c_lflag, before_.c_lflag);
  EXPECT_EQ(after.c_iflag, before_.c_iflag);
  EXPECT_EQ(after.c_oflag, before_.c_oflag);
  EXPECT_FALSE(fcntl(slave_, F_GETFL) & O_NONBLOCK);
}

// A picture cut off as the terminal is given back (its output was full): the string it
// was in and its synchronized update are ended first, then the screen cleared.
TEST_F(TerminalSession, EndsAPictureCutOff) {
  screen_.pixels[0] = FakeEncoder::big;
  host_->mode_changed(0x13, screen_.view());
  std::string before = sent();
  ASSERT_LT(before.size(), size_t(1) << 20);  // the rest is still to go
  host_->mode_changed(0x03, screen_.view());
  EXPECT_EQ(sent(), "\x1b\\\x1b[?2026l\x1b[0m\x1b[H\x1b[2J\x1b[0m\x1b[?2004l\x1b[?25h\x1b[?1049l");
}

// A terminal may report any size up to 65535 cells (and pixels) a side; the encoder is
// handed one it can lay out without allocating gigabytes.
TEST_F(TerminalSession, ClampsTheReportedSize) {
  winsize huge{65535, 65535, 65535, 65535};
  ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &huge), 0);
  host_->mode_changed(0x13, screen_.view());
  ASSERT_EQ(calls_.sizes.size(), 1u);
  EXPECT_EQ(calls_.sizes[0], (hosts::TerminalSize{2048, 2048, 16384, 16384}));
}

}  // namespace
