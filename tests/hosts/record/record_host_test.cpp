// The headless host at the far end of its range: the most frames it accepts still end
// with the key at the end of the last retrace, never at once.
#include <gtest/gtest.h>

#include <cstdint>

#include "hosts/record/record.h"
#include "machine/console.h"
#include "machine/vga.h"

namespace {

__extension__ typedef __int128 i128;

// The end of retrace n in nanoseconds from the published timing: 800 dots a line at
// 25.175 MHz, 449 lines a refresh, retrace on lines 412 and 413; rounded up.
i128 published_retrace_end_ns(int64_t n) {
  i128 line = i128(n - 1) * 449 + 414;
  i128 dots = line * 800 * 1'000'000'000;
  return (dots + 25'175'000 - 1) / 25'175'000;
}

TEST(RecordHost, LargestFrameCountIsTheLastTheClockHolds) {
  const int64_t n = hosts::max_frames();
  EXPECT_LE(published_retrace_end_ns(n), i128(INT64_MAX));
  EXPECT_GT(published_retrace_end_ns(n + 1), i128(INT64_MAX));
  EXPECT_EQ(i128(machine::retrace_end_ns(n)), published_retrace_end_ns(n));
}

TEST(RecordHost, KeyAtTheLargestFrameCountComesAtTheEndOfItsRetrace) {
  const int64_t n = hosts::max_frames();
  hosts::RecordHost host(n, nullptr);
  machine::Console console;
  host.pump(console);
  EXPECT_FALSE(console.waiting()) << "the key came at the start";
  host.wait_until(machine::retrace_end_ns(n) - 1);
  host.pump(console);
  EXPECT_FALSE(console.waiting()) << "the key came before the end of retrace " << n;
  host.wait_until(machine::retrace_end_ns(n));
  host.pump(console);
  EXPECT_TRUE(console.waiting());
}

}  // namespace
