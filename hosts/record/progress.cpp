/*
 * Turns a count of finished frames into a status line on standard error. A count test and then a
 * time test drop most calls; the rest derive speed and time left from the average since
 * construction, and print the longest wording that fits.
 */
#include "hosts/record/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace hosts {

Progress::Progress(int64_t total, bool enabled)
    : total_(total), enabled_(enabled && total > 0), start_(std::chrono::steady_clock::now()) {}

void Progress::frame(int64_t done) {
  // The clock is read only when the count is a multiple of 256, so other frames cost almost
  // nothing.
  if (!enabled_ || (done & 255) != 0) return;
  auto now = std::chrono::steady_clock::now();
  double elapsed = std::chrono::duration<double>(now - start_).count();
  if (elapsed < 1.0 || now - last_ < std::chrono::milliseconds(200)) return;
  last_ = now;
  double rate = double(done) / elapsed;
  std::string percent = std::to_string(done * 100 / total_) + "%";
  std::string left = duration(double(total_ - done) / rate) + " left";
  const std::string lines[] = {
      "torvex-record: " + percent + " (frame " + std::to_string(done) + " of " +
          std::to_string(total_) + "), " + std::to_string(int64_t(rate)) + " frames/s, " + left,
      percent + " frame " + std::to_string(done) + "/" + std::to_string(total_) + ", " + left,
      percent + ", " + left,
      percent,
  };
  // The last column stays empty: a line that fills it wraps in some terminals.
  size_t room = columns() - 1;
  // If even the bare percentage is too wide, it stays chosen and the precision below cuts it to
  // `room`.
  const std::string* line = &lines[std::size(lines) - 1];
  for (const std::string& l : lines) {
    if (l.size() <= room) {
      line = &l;
      break;
    }
  }
  std::fprintf(stderr, "\r%.*s\033[K", int(std::min(room, line->size())), line->c_str());
  shown_ = true;
}

void Progress::clear() {
  if (shown_) std::fputs("\r\033[K", stderr);
  shown_ = false;
}

size_t Progress::columns() {
  winsize size{};
  // A width of 0 counts as unknown: returned as is, the caller's unsigned `columns() - 1` would
  // wrap to a huge room.
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
  return size.ws_col;
}

// "0:42", "1:02:03".
std::string Progress::duration(double seconds) {
  // Rounding before the split lets seconds carry: 59.6 becomes 60 and prints "1:00".
  auto s = int64_t(seconds + 0.5);
  char text[40];
  if (s < 3600) {
    std::snprintf(text, sizeof text, "%d:%02d", int(s / 60), int(s % 60));
  } else {
    std::snprintf(text, sizeof text, "%lld:%02d:%02d", (long long)(s / 3600), int(s / 60 % 60),
                  int(s % 60));
  }
  return text;
}

}  // namespace hosts
