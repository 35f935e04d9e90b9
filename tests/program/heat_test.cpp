// The heat volume, its generator and spark source, and the diffusion pass, checked
// against published figures.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "program/heat/heat_volume.h"

namespace {

using program::rand_tab;
using program::torvex;
namespace lcg = program::lcg;

// A slice is 51 rows of 81 cells, 4131 in all. Nothing is range-checked, so an index one past a
// row or slice lands in the next: idx(9, 50, 81) is the same cell as idx(10, 0, 0). Slice 10, the
// spark source, starts at 41310, and the margin after it at 45441.
constexpr int idx(int s, int r, int c) { return s * 4131 + r * 81 + c; }

// Every test starts from the volume as the program finds it: all zero.
class Heat : public ::testing::Test {
 protected:
  // The volume is a global shared by the tests in a process, so it is cleared before each one. The
  // random table and the generator state are not reset here; a test that uses them must seed them
  // itself.
  void SetUp() override { std::memset(torvex, 0, sizeof torvex); }

  // The 0L makes the addition run in long; the start value's type decides the type of the total.
  static long sum(int from, int to) {  // cells from..to inclusive
    return std::accumulate(torvex + from, torvex + to + 1, 0L);
  }
  static int nonzero(int from, int to) {
    int n = 0;
    for (int i = from; i <= to; i++) n += torvex[i] != 0;
    return n;
  }
};

TEST(Generator, KnownSequences) {
  struct Case {
    int seed;  // -1: the state the program starts with, before any seeding
    std::vector<int> outputs;
  };
  const Case cases[] = {
      {24662, {20906, 22916, 12772, 18229, 3843}},
      {0, {0, 346, 130}},
      {-1, {346, 130, 10982}},
  };
  for (const Case& c : cases) {
    // Another test may already have moved the generator on, so the starting state is put back by
    // seeding with 1. Seed 0 gives 0 first and then 346 and 130, the first two outputs of seed 1.
    lcg::srand(c.seed < 0 ? 1 : uint16_t(c.seed));  // the unseeded state is 1
    for (int expected : c.outputs) EXPECT_EQ(lcg::rand(), expected) << "seed " << c.seed;
  }
}

TEST(Generator, RandomTableFromTheProgramSeed) {
  program::init_rand(24662);
  // Each entry is the low byte of one generator output: the first output for this seed, 20906, is
  // 81 * 256 + 170, and 170 is 0xAA.
  const uint8_t head[] = {0xAA, 0x84, 0xE4, 0x35, 0x03, 0x11, 0xBB, 0xE4};
  for (int i = 0; i < 8; i++) EXPECT_EQ(rand_tab[i], head[i]) << i;
  EXPECT_EQ(rand_tab[16383], 68);
  // The total covers the entries between the few checked one by one.
  EXPECT_EQ(std::accumulate(rand_tab, rand_tab + 16384, 0L), 2071778);
  // Frames 1, 2 and 3 take generator outputs 16385 to 16387 after the seeding.
  EXPECT_EQ(lcg::rand(), 31536);
  // The outputs must be read in this order with no other call between them, as each call moves the
  // generator on. Modulo 16384 these two start their frames' runs at entries 234 and 6773.
  EXPECT_EQ(lcg::rand(), 234);
  EXPECT_EQ(lcg::rand(), 23157);
}

TEST_F(Heat, InitFireClearsTheSlicesAndNotTheMargin) {
  // A nonzero fill makes a cleared cell differ from an untouched one.
  std::memset(torvex, 0x5A, sizeof torvex);
  program::init_fire();
  EXPECT_EQ(nonzero(0, 45440), 0);
  EXPECT_EQ(nonzero(45441, 65534), 65534 - 45441 + 1);
}

TEST_F(Heat, FirstFrameSparks) {
  // The table takes 16384 outputs, so the draw_rand() that follows gets output 16385. An extra
  // call to rand() in between would start the run elsewhere.
  program::init_rand(24662);
  program::draw_rand();
  // Output 31536 starts the frame's run of bytes at entry 15152.
  EXPECT_EQ(rand_tab[15152], 57);
  EXPECT_EQ(rand_tab[16217], 87);
  EXPECT_EQ(torvex[41310], 57);
  EXPECT_EQ(torvex[41392], 57);
  // This is local index 4155 = 25 * 163 + 80, so k = 25, j = 40 and n = 1065: the entry is 15152 +
  // 1065 = 16217. The cell 82 further on takes the same byte, as at the start of the pattern.
  EXPECT_EQ(torvex[45465], 87);
  EXPECT_EQ(torvex[45547], 87);
}

// The pattern's cells are those of local index L = cell - 41310 with 0 <= L <= 4237 and
// L mod 163 even; byte n = 41k + j (row pair k, column pair j) goes to 163k + 2j and
// 163k + 2j + 82.
TEST_F(Heat, SparkPatternCellsAndBytes) {
  // A seed whose first output starts the run at entry 16000, so that it wraps.
  uint16_t seed = 0;
  // The search uses up the output it tests, so the generator is seeded again with the found value
  // just before draw_rand().
  for (;; seed++) {
    lcg::srand(seed);
    if (lcg::rand() % 16384 == 16000) break;
  }
  // Neighbouring entries differ by 7 modulo 256, so a run that is off by one entry shows up in the
  // cells.
  for (int i = 0; i < 16384; i++) rand_tab[i] = uint8_t(i * 7 + 3);
  std::memset(torvex, 0xEE, sizeof torvex);
  lcg::srand(seed);
  program::draw_rand();

  for (int cell = 0; cell < 65535; cell++) {
    int local = cell - 41310;
    bool in_pattern = local >= 0 && local <= 4237 && (local % 163) % 2 == 0;
    if (!in_pattern) {
      ASSERT_EQ(torvex[cell], 0xEE) << "cell " << cell << " is outside the pattern";
      continue;
    }
    // For the last cell, 45547, local is 4237: k = 25, rest = 162, j = 40 and n = 1065, and (16000
    // + 1065) % 16384 is entry 681.
    int k = local / 163, rest = local % 163;
    int j = rest < 82 ? rest / 2 : (rest - 82) / 2;
    int n = 41 * k + j;
    ASSERT_EQ(torvex[cell], uint8_t(((16000 + n) % 16384) * 7 + 3)) << "cell " << cell;
  }
  // Entries 16000 to 16383, then 0 to 681.
  EXPECT_EQ(torvex[41310], uint8_t(16000 * 7 + 3));
  EXPECT_EQ(torvex[45547], uint8_t(681 * 7 + 3));
}

TEST_F(Heat, OutsideThePatternStaysZeroOverFrames) {
  program::init_rand(24662);
  for (int f = 0; f < 50; f++) {
    program::draw_rand();
    program::shade3d();
  }
  EXPECT_EQ(torvex[41311], 0);  // row 0, column 1 of the source slice
  // These margin cells have odd remainders modulo 163, from 57 to 135, so no spark lands on them.
  // They stay zero because the pass reads the cells from 41310 on without writing them.
  for (int cell = 45442; cell <= 45520; cell += 2) EXPECT_EQ(torvex[cell], 0) << cell;
  EXPECT_EQ(nonzero(45548, 65534), 0);
}

// One diffusion pass over a volume holding only the given cells.
struct Cell {
  int index;
  int value;
};
// The after list names just the cells left nonzero; for cells from 41310 on, the before list
// already says what remains.
struct PassCase {
  const char* name;
  std::vector<Cell> before;
  std::vector<Cell> after;  // every other cell is 0 after the pass
};

// GoogleTest finds this by its name and argument type, and prints the case's name instead of the
// raw bytes of the struct.
void PrintTo(const PassCase& c, std::ostream* os) { *os << c.name; }

class SinglePass : public Heat, public ::testing::WithParamInterface<PassCase> {};

// The figures fit one rule: a cell becomes (2 * itself + 2 * the same cell one slice on + that
// cell's four neighbours) / 8 - 1, never below 0. Heat of 100 thus leaves 200 / 8 - 1 = 24 in its
// own place and the slice in front, and 100 / 8 - 1 = 11 beside it.
TEST_P(SinglePass, GivesExactlyTheseCells) {
  const PassCase& c = GetParam();
  for (const Cell& cell : c.before) torvex[cell.index] = uint8_t(cell.value);
  // The pass works in place, and the expected figures need a slice to read the next one before
  // that one is rewritten. For full heat in slice 1, slice 0 gets 2 * 255 / 8 - 1 = 62; reading
  // the already cooled 62 would give 14.
  program::shade3d();
  std::vector<uint8_t> expected(65535, 0);
  for (const Cell& cell : c.before) {
    if (cell.index >= 41310) expected[cell.index] = uint8_t(cell.value);  // read, not written
  }
  // This goes after the copy of the source cells, so the listed results have the last word.
  for (const Cell& cell : c.after) expected[cell.index] = uint8_t(cell.value);
  for (int i = 0; i < 65535; i++) ASSERT_EQ(torvex[i], expected[i]) << c.name << ": cell " << i;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Diffusion, SinglePass,
    ::testing::Values(
        PassCase{"empty", {}, {}},
        PassCase{"small heat cools away", {{idx(5, 20, 40), 7}}, {}},
        PassCase{"eight", {{idx(5, 20, 40), 8}}, {{idx(5, 20, 40), 1}, {idx(4, 20, 40), 1}}},
        PassCase{"hundred",
                 {{idx(5, 20, 40), 100}},
                 {{idx(5, 20, 40), 24},
                  {idx(4, 20, 40), 24},
                  {idx(4, 19, 40), 11},
                  {idx(4, 21, 40), 11},
                  {idx(4, 20, 39), 11},
                  {idx(4, 20, 41), 11}}},
        PassCase{"full heat",
                 {{idx(1, 20, 40), 255}},
                 {{idx(1, 20, 40), 62},
                  {idx(0, 20, 40), 62},
                  {idx(0, 19, 40), 30},
                  {idx(0, 21, 40), 30},
                  {idx(0, 20, 39), 30},
                  {idx(0, 20, 41), 30}}},
        PassCase{"last row reads row 50 of its own slice",
                 {{idx(1, 50, 40), 255}},
                 {{idx(1, 50, 40), 62},
                  {idx(0, 50, 40), 62},
                  {idx(0, 49, 40), 30},
                  {idx(0, 50, 39), 30},
                  {idx(0, 50, 41), 30},
                  {idx(1, 0, 40), 30}}},
        PassCase{"column 0 wraps to column 80 of the row above",
                 {{idx(1, 20, 0), 255}},
                 {{idx(1, 20, 0), 62},
                  {idx(0, 20, 0), 62},
                  {idx(0, 19, 0), 30},
                  {idx(0, 21, 0), 30},
                  {idx(0, 20, 1), 30},
                  {idx(0, 19, 80), 30}}},
        PassCase{"column 80 wraps to column 0 of the row below",
                 {{idx(1, 20, 80), 255}},
                 {{idx(1, 20, 80), 62},
                  {idx(0, 20, 80), 62},
                  {idx(0, 19, 80), 30},
                  {idx(0, 21, 80), 30},
                  {idx(0, 20, 79), 30},
                  {idx(0, 21, 0), 30}}},
        PassCase{"front slice", {{idx(0, 20, 40), 255}}, {{idx(0, 20, 40), 62}}},
        PassCase{"front slice last row", {{idx(0, 50, 40), 255}},
                 {{idx(0, 50, 40), 62}, {idx(0, 0, 40), 30}}},
        PassCase{"front slice corner",
                 {{idx(0, 50, 80), 255}},
                 {{idx(0, 50, 80), 62}, {idx(0, 0, 80), 30}, {idx(0, 0, 0), 30}}},
        PassCase{"source slice",
                 {{idx(10, 20, 40), 255}},
                 {{idx(9, 20, 40), 62},
                  {idx(9, 19, 40), 30},
                  {idx(9, 21, 40), 30},
                  {idx(9, 20, 39), 30},
                  {idx(9, 20, 41), 30}}},
        PassCase{"source row 0 reaches two slices forward",
                 {{idx(10, 0, 40), 255}},
                 {{idx(9, 0, 40), 62},
                  {idx(9, 1, 40), 30},
                  {idx(9, 0, 39), 30},
                  {idx(9, 0, 41), 30},
                  {idx(8, 50, 40), 30}}},
        PassCase{"margin row", {{45441 + 40, 255}}, {{idx(9, 50, 40), 30}}},
        PassCase{"margin column 0", {{45441, 255}},
                 {{idx(9, 50, 0), 30}, {idx(9, 50, 80), 30}}},
        PassCase{"spark pair",
                 {{idx(10, 0, 0), 255}, {idx(10, 1, 1), 255}},
                 {{idx(9, 0, 0), 62},
                  {idx(9, 0, 1), 62},
                  {idx(9, 1, 0), 62},
                  {idx(9, 1, 1), 62},
                  {idx(9, 1, 2), 30},
                  {idx(9, 2, 1), 30},
                  {idx(8, 50, 0), 30},
                  {idx(8, 50, 80), 30}}}),
    [](const auto& p) {
      std::string name = p.param.name;
      for (char& ch : name) {
        // GoogleTest accepts only letters, digits and underscores in a parameter's name. The cast
        // is needed because isalnum is undefined for a negative char.
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });
// clang-format on

TEST_F(Heat, UniformVolumeCoolsByOne) {
  for (int v : {255, 100, 1}) {
    // Margin row 51 has to be filled too, because row 50 of slice 9 reads it as the row below.
    // With it, a cell sums eight eighths of v and loses 1; without it, that row would come out
    // colder.
    std::memset(torvex, v, 45522);  // slices 0 to 10 and margin row 51
    program::shade3d();
    for (int i = 0; i < 41310; i++) ASSERT_EQ(torvex[i], v - 1) << "value " << v << " cell " << i;
  }
}

TEST_F(Heat, FiguresFromProgramStart) {
  program::init_fire();
  program::init_rand(24662);
  // The sparks go in before the pass. The other way round, the first pass would work on an empty
  // volume and slice 9 would still be zero after frame 1.
  auto frame = [] {
    program::draw_rand();
    program::shade3d();
  };
  frame();
  EXPECT_EQ(nonzero(0, idx(8, 0, 0) - 1), 0);  // slices 0 to 7
  EXPECT_EQ(nonzero(idx(8, 0, 0), idx(8, 49, 80)), 0);
  // Row 50 of slice 8 already has heat because the row below it, one slice on, is row 0 of the
  // source. A lone spark there needs at least 16 to leave a trace: 16 / 8 - 1 = 1.
  EXPECT_EQ(nonzero(idx(8, 50, 0), idx(8, 50, 80)), 39);
  EXPECT_EQ(nonzero(idx(9, 0, 0), idx(9, 50, 80)), 4127);
  EXPECT_EQ(sum(idx(9, 0, 0), idx(9, 50, 80)), 189977);
  // The source cell behind this one holds 57 and its four neighbours are 0, so the result is 2 *
  // 57 / 8 - 1 = 13.
  EXPECT_EQ(torvex[idx(9, 0, 0)], 13);
  EXPECT_EQ(torvex[idx(9, 0, 1)], 16);

  // Nine frames leave the front slice empty; the tenth brings its first heat, 39 cells of at most
  // 3.
  for (int f = 2; f <= 9; f++) frame();
  EXPECT_EQ(nonzero(0, 4130), 0);
  frame();
  EXPECT_EQ(nonzero(0, 4130), 39);
  EXPECT_EQ(sum(0, 4130), 58);
  EXPECT_LE(*std::max_element(torvex, torvex + 4131), 3);

  for (int f = 11; f <= 30; f++) frame();
  // By now the totals depend on each earlier draw and rounding, so a change in either is likely to
  // show here even if the single-pass cases still hold.
  EXPECT_EQ(sum(0, 41309), 2184329);
  EXPECT_EQ(sum(0, 4130), 182921);
}

}  // namespace
