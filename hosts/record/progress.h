// "torvex-record: 12% (frame 1234 of 10000), 5123 frames/s, 0:42 left" on a terminal,
// redrawn in place on standard error and shortened to the terminal's width.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace hosts {

class Progress {
 public:
  // Shows nothing unless `enabled` and there are frames to count.
  Progress(int64_t total, bool enabled);

  // `done` frames of the total are drawn; redrawn at most five times a second, from
  // the first second on.
  void frame(int64_t done);
  // Takes the line away, before a message or at the end.
  void clear();

 private:
  static size_t columns();
  static std::string duration(double seconds);

  int64_t total_;
  bool enabled_;
  std::chrono::steady_clock::time_point start_, last_{};
  bool shown_ = false;
};

}  // namespace hosts
