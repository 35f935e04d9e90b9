// Scan-line timing of the virtual VGA: exact on both sides of the point where its
// arithmetic moves from 64 to 128 bits.
#include <gtest/gtest.h>

#include <cstdint>

#include "machine/vga.h"

namespace {

TEST(VgaTiming, KnownFigures) {
  // 449 lines of 800 dots at 25.175 MHz: 14,268,123.14 ns, so the second refresh's first
  // whole nanosecond is 14,268,124.
  EXPECT_EQ(machine::line_start_ns(449), 14268124);
  EXPECT_EQ(machine::line_start_ns(1), 31778);  // 31,777.56 ns
  EXPECT_EQ(machine::line_at(31777), 0);
  EXPECT_EQ(machine::line_at(31778), 1);
  EXPECT_EQ(machine::retrace_start_ns(1), machine::line_start_ns(412));
  EXPECT_EQ(machine::retrace_end_ns(1), machine::line_start_ns(414));
}

TEST(VgaTiming, LinesAndTimesAgreeAcrossTheWidths) {
  // Lines near 2^63 / 8e8 (where line_start_ns needs 128 bits) and near the line of
  // 2^63 / 25175 ns (where line_at does).
  const int64_t around[] = {INT64_MAX / 800'000'000, INT64_MAX / 25'175 / 800'000'000 * 25'175,
                            int64_t(INT64_MAX / 25'175 * 25'175 / 800'000'000)};
  for (int64_t centre : around) {
    for (int64_t line = centre - 3; line <= centre + 3; line++) {
      int64_t start = machine::line_start_ns(line);
      EXPECT_EQ(machine::line_at(start), line) << line;
      EXPECT_EQ(machine::line_at(start - 1), line - 1) << line;
      EXPECT_LT(machine::line_start_ns(line - 1), start) << line;
    }
  }
}

}  // namespace
