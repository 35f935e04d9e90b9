// The whole program on an emulated PC: the band palette, the frame loop and how it
// ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "hosts/record/record.h"
#include "machine/machine.h"
#include "program/heat/heat_volume.h"
#include "program/render/render.h"
#include "program/torvex.h"

namespace {

using namespace machine;
using hosts::RecordHost;

// The published band levels: humps 1 and 2 in full, the rest by their symmetries.
std::array<int, 256> band_levels() {
  const int hump1[43] = {0,  4,  9,  13, 18, 22, 26, 31, 35, 38, 42, 45, 48, 51, 54,
                         56, 58, 59, 61, 62, 62, 62, 62, 62, 61, 60, 59, 57, 55, 53,
                         50, 47, 44, 41, 37, 33, 29, 25, 21, 16, 12, 7,  3};
  const int hump2[43] = {1,  6,  10, 15, 19, 24, 28, 32, 36, 39, 43, 46, 49, 52, 54,
                         56, 58, 60, 61, 62, 62, 63, 62, 62, 61, 60, 58, 56, 54, 52,
                         49, 46, 43, 39, 36, 32, 28, 24, 19, 15, 10, 6,  1};
  std::array<int, 256> level{};
  for (int k = 1; k <= 43; k++) level[k] = hump1[k - 1];
  for (int k = 44; k <= 86; k++) level[k] = hump2[k - 44];
  for (int k = 87; k <= 129; k++) level[k] = level[130 - k];
  for (int k = 130; k <= 255; k++) level[k] = level[258 - k];
  return level;
}

// Runs the program from a clean start on `machine`.
void run(Machine& machine) {
  std::memset(program::torvex, 0, sizeof program::torvex);
  EXPECT_EQ(machine.run(program::main), 0);
}

struct Recording {
  std::vector<std::vector<uint8_t>> screens;
  Palette palette{};
  RecordHost::Sink sink() {
    return [this](const Screen& s) {
      screens.emplace_back(s.pixels, s.pixels + 64000);
      palette = *s.palette;
    };
  }
};

TEST(Program, BandPalette) {
  Recording rec;
  RecordHost host(0, rec.sink());
  Machine machine(host);
  run(machine);
  const auto level = band_levels();
  const Palette& dac = machine.dac().entries();
  EXPECT_EQ(dac[0], (std::array<uint8_t, 3>{0, 0, 0}));  // left as the mode set made it
  for (int k = 1; k < 256; k++) {
    EXPECT_EQ(dac[k], (std::array<uint8_t, 3>{uint8_t(level[k]), uint8_t(level[k]), 0}))
        << "entry " << k;
  }
  // The spot checks of the band shape.
  EXPECT_EQ(level[65], 63);
  EXPECT_EQ(level[193], 63);
  EXPECT_EQ(level[129], 0);
  EXPECT_EQ(level[255], 9);
  EXPECT_EQ(std::count(level.begin() + 1, level.end(), 0), 2);  // entries 1 and 129
}

TEST(Program, KeyWaitingAtTheStartDrawsNothing) {
  Recording rec;
  RecordHost host(0, rec.sink());
  Machine machine(host);
  run(machine);
  ASSERT_EQ(rec.screens.size(), 1u);
  EXPECT_TRUE(
      std::all_of(rec.screens[0].begin(), rec.screens[0].end(), [](uint8_t p) { return p == 0; }));
  EXPECT_EQ(machine.mode(), 0x03);
  EXPECT_FALSE(machine.console().waiting());  // the key was read
}

TEST(Program, DrawsExactlyTheFramesBeforeTheKey) {
  for (int frames : {1, 2, 12}) {
    Recording rec;
    RecordHost host(frames, rec.sink());
    Machine machine(host);
    run(machine);
    ASSERT_EQ(int(rec.screens.size()), frames);
    // The last screen is the page of the last frame drawn.
    EXPECT_EQ(0, std::memcmp(rec.screens.back().data(), program::page, 64000));
    // One frame per refresh: the program ends right after retrace `frames`.
    EXPECT_EQ(host.now(), retrace_end_ns(frames));
  }
}

// A console holding the given bytes before the program starts.
class TypedAheadHost : public RecordHost {
 public:
  explicit TypedAheadHost(std::vector<uint8_t> bytes)
      : RecordHost(1'000'000, nullptr), bytes_(std::move(bytes)) {}
  void pump(Console& console) override {
    for (uint8_t b : bytes_) console.push(b);
    bytes_.clear();
  }

 private:
  std::vector<uint8_t> bytes_;
};

TEST(Program, ReadsOneByteAndLeavesTheRest) {
  struct Case {
    std::vector<uint8_t> typed;
    std::vector<uint8_t> left;
  };
  const Case cases[] = {
      {{'a', 'b', 'c'}, {'b', 'c'}},
      {{0, 59}, {59}},  // F1: only the zero byte is read
      {{13}, {}},
  };
  for (const Case& c : cases) {
    TypedAheadHost host(c.typed);
    Machine machine(host);
    run(machine);
    std::vector<uint8_t> left;
    while (machine.console().waiting()) left.push_back(machine.console().read());
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(machine.mode(), 0x03);
  }
}

}  // namespace
