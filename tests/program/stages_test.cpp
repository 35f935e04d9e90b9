// The program's frame stages against the plain loops of reference/, byte for byte:
// each stage on volumes and heights made to reach every heat and every wrap-around, and
// the whole program for 10,000 frames from start-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "hosts/record/record.h"
#include "machine/machine.h"
#include "machine/pc.h"
#include "program/heat/heat_volume.h"
#include "program/render/render.h"
#include "program/simd.h"
#include "reference/reference.h"

namespace {

// The first index at which two arrays differ, or -1.
template <class T>
long first_difference(const T* a, const T* b, size_t n) {
  auto [pa, pb] = std::mismatch(a, a + n, b);
  return pa == a + n ? -1 : long(pa - a);
}

#define EXPECT_SAME_ARRAY(a, b, n)                                                               \
  do {                                                                                           \
    long at = first_difference(a, b, n);                                                         \
    EXPECT_EQ(at, -1) << "first difference at index " << at << ": " << int(a[at]) << " against " \
                      << int(b[at]);                                                             \
  } while (0)

// The program's arrays and a model's, filled alike.
class Stages : public ::testing::Test {
 protected:
  std::unique_ptr<reference::State> m = std::make_unique<reference::State>();

  void fill_volume(const std::function<uint8_t(uint16_t)>& heat) {
    for (uint32_t i = 0; i < 65535; i++) program::torvex[i] = heat(uint16_t(i));
    std::memcpy(m->torvex, program::torvex, sizeof m->torvex);
  }
};

// Volumes that reach every heat in every neighbour position, sums on both sides of each
// multiple of 8 (the cooling step and the division), and the largest sums.
struct VolumeCase {
  const char* name;
  std::function<uint8_t(uint16_t)> heat;
};

std::vector<VolumeCase> volume_cases() {
  std::vector<VolumeCase> cases = {
      {"all zero", [](uint16_t) { return uint8_t(0); }},
      {"all 255", [](uint16_t) { return uint8_t(255); }},
      {"all 1", [](uint16_t) { return uint8_t(1); }},
      {"index mod 256", [](uint16_t i) { return uint8_t(i); }},
      {"index times 37", [](uint16_t i) { return uint8_t(i * 37u); }},
      {"0 and 255 alternating", [](uint16_t i) { return uint8_t(i & 1 ? 255 : 0); }},
      {"rows of 0 and 255", [](uint16_t i) { return uint8_t((i / 81) & 1 ? 255 : 0); }},
      {"small heats 0 to 3", [](uint16_t i) { return uint8_t((i * 7u) % 4); }},
      {"heats 0 to 16", [](uint16_t i) { return uint8_t((i * 13u) % 17); }},
  };
  for (uint32_t seed = 1; seed <= 12; seed++) {
    cases.push_back({"random", [seed](uint16_t i) {
                       // Cheap, reproducible and different for every cell and seed.
                       uint32_t x = (uint32_t(i) + 1) * 2654435761u ^ seed * 40503u;
                       x ^= x >> 15;
                       x *= 2246822519u;
                       return uint8_t(x >> 13);
                     }});
  }
  return cases;
}

// The stages run at the level this build is for (the highest, or the cap it was built
// with), where the CPU has it; on a CPU without it the level's checks are skipped.
TEST(Level, IsTheOneTheBuildIsFor) {
  using program::simd::Level;
  const Level want = Level(TORVEX_SIMD_MAX);
#if defined(__x86_64__)
  __builtin_cpu_init();
  bool has_avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                    __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi");
  if ((want == Level::avx512 && !has_avx512) ||
      (want == Level::avx2 && !__builtin_cpu_supports("avx2"))) {
    GTEST_SKIP() << "the CPU lacks the vector unit of level " << int(want);
  }
  EXPECT_EQ(int(program::simd::level()), int(want));
#else
  EXPECT_EQ(int(program::simd::level()), int(Level::baseline));
#endif
}

TEST_F(Stages, Shade3dEqualsThePlainPass) {
  for (const auto& c : volume_cases()) {
    fill_volume(c.heat);
    program::shade3d();
    reference::shade3d(*m);
    SCOPED_TRACE(c.name);
    EXPECT_SAME_ARRAY(program::torvex, m->torvex, 65535);
  }
}

TEST_F(Stages, UpgradeTableEqualsThePlainCopy) {
  for (const auto& c : volume_cases()) {
    fill_volume(c.heat);
    program::upgrade_table();
    reference::upgrade_table(*m);
    SCOPED_TRACE(c.name);
    EXPECT_SAME_ARRAY(program::h_table, m->h_table, 4131);
  }
}

// Heights as upgrade_table makes them, from heats chosen to put the corners of blocks
// across the sign of the heights (127 and 128), round the circle (255 and 0), half the
// circle apart (0 and 128), and every difference of heats across a block and many down.
// The program's volume is cleared once its table is filled: the picture comes from the
// table alone.
TEST_F(Stages, InterpolateEqualsThePlainBlocks) {
  std::vector<VolumeCase> cases = volume_cases();
  cases.push_back(
      {"127 and 128 alternating", [](uint16_t i) { return uint8_t(i & 1 ? 128 : 127); }});
  cases.push_back(
      {"rows of 127 and 128", [](uint16_t i) { return uint8_t((i / 81) & 1 ? 128 : 127); }});
  cases.push_back({"0 and 128 alternating", [](uint16_t i) { return uint8_t(i & 1 ? 128 : 0); }});
  cases.push_back({"0, 127, 128, 255", [](uint16_t i) {
                     static const uint8_t h[4] = {0, 127, 128, 255};
                     return h[(i * 5u + i / 81) % 4];
                   }});
  for (uint32_t across = 0; across < 256; across++) {
    // Entry k of the table (cell 81 + k) at row k / 81, column k % 81.
    uint32_t down = (7 * across + 3) % 256;
    cases.push_back({"steps across and down", [across, down](uint16_t i) {
                       uint32_t k = i - 81u;
                       return uint8_t(k % 81 * across + k / 81 * down);
                     }});
  }
  for (const auto& c : cases) {
    fill_volume(c.heat);
    reference::upgrade_table(*m);
    std::memcpy(program::h_table, m->h_table, sizeof m->h_table);
    std::memset(program::torvex, 0, sizeof program::torvex);
    std::memset(program::page, 0xAB, sizeof program::page);
    std::memset(m->page, 0xAB, sizeof m->page);
    program::interpolate();
    reference::interpolate(*m);
    SCOPED_TRACE(c.name);
    EXPECT_SAME_ARRAY(program::page, m->page, 65535);
  }
}

// A seed whose next generator output q has q mod 16384 at `lo` or above: the frame's
// bytes then run past the end of rand_tab.
uint16_t seed_with_run_from(uint16_t lo) {
  for (uint32_t seed = 0;; seed++) {
    uint32_t state = seed * 22695477u + 1u;
    if (((state >> 16) & 0x3FFF) >= lo) return uint16_t(seed);
  }
}

TEST_F(Stages, DrawRandEqualsThePlainPattern) {
  std::vector<uint16_t> seeds = {0,
                                 1,
                                 24662,
                                 65535,
                                 seed_with_run_from(16384 - 1066),
                                 seed_with_run_from(16383),
                                 seed_with_run_from(16000)};
  for (uint16_t s = 2; s < 40; s++) seeds.push_back(uint16_t(s * 1723));
  std::mt19937 random(7);
  for (uint16_t seed : seeds) {
    // Any volume, not only one whose cells between the sparks are zero.
    fill_volume([&](uint16_t) { return uint8_t(random()); });
    for (int i = 0; i < 16384; i++) program::rand_tab[i] = uint8_t(random());
    std::memcpy(m->rand_tab, program::rand_tab, sizeof m->rand_tab);
    program::lcg::srand(seed);
    reference::srand(*m, seed);
    program::draw_rand();
    reference::draw_rand(*m);
    SCOPED_TRACE("seed " + std::to_string(seed));
    EXPECT_SAME_ARRAY(program::torvex, m->torvex, 65535);
    EXPECT_EQ(program::lcg::rand(), reference::rand(*m)) << "one generator step each";
  }
}

// A headless PC that never presses a key, for show_page's retrace waits.
class OnMachine : public Stages {
 protected:
  hosts::RecordHost host{int64_t(1) << 40, nullptr};
  machine::Machine machine{host};
  machine::Attach attached{machine};
};

TEST_F(OnMachine, ShowPageCopiesThePictureAndNothingElse) {
  std::mt19937 random(3);
  for (auto& b : program::page) b = uint8_t(random());
  std::memcpy(m->page, program::page, sizeof m->page);
  std::memset(pc::video_memory(), 0x5A, 65536);
  std::memset(m->video_memory, 0x5A, sizeof m->video_memory);
  program::show_page();
  reference::show_page(*m);
  EXPECT_SAME_ARRAY(pc::video_memory(), m->video_memory, 65536);
}

// The whole program from power-on, frame after frame, against the model running beside
// it: every frame's heat volume, height table, page and video memory.
TEST_F(OnMachine, TenThousandFramesFromStartUpEqualTheModel) {
  std::memset(program::torvex, 0, sizeof program::torvex);  // as at power-on
  program::init_fire();
  program::init_rand(24662);
  reference::start(*m);
  ASSERT_EQ(std::memcmp(program::rand_tab, m->rand_tab, sizeof m->rand_tab), 0);
  for (int frame = 1; frame <= 10000; frame++) {
    program::draw_rand();
    program::shade3d();
    program::upgrade_table();
    program::interpolate();
    program::show_page();
    reference::frame(*m);
    bool same = std::memcmp(program::torvex, m->torvex, sizeof m->torvex) == 0 &&
                std::memcmp(program::h_table, m->h_table, sizeof m->h_table) == 0 &&
                std::memcmp(program::page, m->page, 64000) == 0 &&
                std::memcmp(pc::video_memory(), m->video_memory, 64000) == 0;
    if (!same) {
      SCOPED_TRACE("frame " + std::to_string(frame));
      EXPECT_SAME_ARRAY(program::torvex, m->torvex, 65535);
      EXPECT_SAME_ARRAY(program::h_table, m->h_table, 4131);
      EXPECT_SAME_ARRAY(program::page, m->page, 64000);
      EXPECT_SAME_ARRAY(pc::video_memory(), m->video_memory, 64000);
      return;
    }
  }
}

}  // namespace
