// The emulated PC: DAC ports, the retrace timing of input status register 1, the
// console's byte queue, and the mode set.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "machine/machine.h"
#include "machine/pc.h"

namespace {

using namespace machine;

// A host whose clock moves only when told to, and that remembers what it was shown.
class ManualHost : public Host {
 public:
  int64_t clock = 0;
  std::vector<int64_t> waits;      // every time asked to wait until
  std::vector<int64_t> presented;  // refresh numbers
  std::vector<uint8_t> modes;
  std::vector<uint8_t> keys;        // delivered at the next pump
  std::vector<uint8_t> stopped_on;  // pixel 0 of each screen a Halt left

  int64_t now() override { return clock; }
  void wait_until(int64_t t) override {
    waits.push_back(t);
    if (t > clock) clock = t;
  }
  void pump(Console& console) override {
    for (uint8_t k : keys) console.push(k);
    keys.clear();
  }
  void present(const Screen& s) override { presented.push_back(s.refresh); }
  void mode_changed(uint8_t mode, const Screen&) override { modes.push_back(mode); }
  void stopped(const Screen& s) override { stopped_on.push_back(s.pixels[0]); }
};

class MachineTest : public ::testing::Test {
 protected:
  ManualHost host;
  Machine machine{host};
};

TEST(Dac, PortSemantics) {
  Dac dac;
  dac.write_index(254);
  // Six entries' worth of bytes: 254, 255, then wrapping round to 0.
  for (uint8_t v : {1, 2, 3, 4, 5, 6, 0x47, 0xFF, 0x80}) dac.write_data(v);
  EXPECT_EQ(dac.entries()[254], (std::array<uint8_t, 3>{1, 2, 3}));
  EXPECT_EQ(dac.entries()[255], (std::array<uint8_t, 3>{4, 5, 6}));
  // Only the low 6 bits are kept.
  EXPECT_EQ(dac.entries()[0], (std::array<uint8_t, 3>{0x07, 0x3F, 0x00}));

  // A new index restarts the red, green, blue count.
  dac.write_index(10);
  dac.write_data(9);
  dac.write_index(20);
  dac.write_data(11);
  dac.write_data(12);
  dac.write_data(13);
  EXPECT_EQ(dac.entries()[10][0], 9);
  EXPECT_EQ(dac.entries()[20], (std::array<uint8_t, 3>{11, 12, 13}));
}

TEST(Dac, LevelsToEightBits) {
  const int cases[][2] = {{0, 0}, {1, 4}, {16, 65}, {42, 170}, {62, 251}, {63, 255}};
  for (const auto& c : cases) EXPECT_EQ(level_to_8bit(uint8_t(c[0])), c[1]) << c[0];
}

TEST(Timing, RefreshIsSeventyPointZeroEightSixHertz) {
  EXPECT_NEAR(refresh_hz, 70.086, 0.0005);
  // One refresh later is the same place in the next refresh, to the nanosecond.
  EXPECT_NEAR(double(retrace_start_ns(1001) - retrace_start_ns(1)) / 1000, 1e9 / refresh_hz, 1.0);
  // Retrace lasts two lines of 800 dots: 63.6 us.
  EXPECT_NEAR(double(retrace_end_ns(7) - retrace_start_ns(7)), 2 * 800 / 25.175e-3, 2.0);
}

TEST_F(MachineTest, RetraceBitFollowsTheBeam) {
  struct Case {
    int64_t ns;
    int bit;
  };
  const Case cases[] = {
      {0, 0},
      {retrace_start_ns(1) - 1, 0},
      {retrace_start_ns(1), 8},
      {retrace_end_ns(1) - 1, 8},
      {retrace_end_ns(1), 0},
      {retrace_start_ns(500), 8},
  };
  for (const Case& c : cases) {
    host.clock = c.ns;
    // A fresh read each time: a changed value never waits.
    Machine fresh(host);
    EXPECT_EQ(fresh.inp(0x3DA), c.bit) << c.ns;
  }
}

TEST_F(MachineTest, RepeatedPollSleepsToTheNextEdge) {
  EXPECT_EQ(machine.inp(0x3DA), 0);
  EXPECT_TRUE(host.waits.empty());
  // The same value again would be read: the machine waits for the bit to change.
  EXPECT_EQ(machine.inp(0x3DA), 8);
  EXPECT_EQ(host.clock, retrace_start_ns(1));
  EXPECT_EQ(machine.inp(0x3DA), 0);
  EXPECT_EQ(host.clock, retrace_end_ns(1));
  EXPECT_EQ(machine.inp(0x3DA), 8);
  EXPECT_EQ(host.clock, retrace_start_ns(2));
}

TEST_F(MachineTest, EachRetraceIsPresentedOnceInGraphicsMode) {
  machine.inp(0x3DA);
  machine.inp(0x3DA);  // retrace 1 in text mode: nothing to show
  EXPECT_TRUE(host.presented.empty());
  machine.set_mode(0x13);
  host.clock = retrace_start_ns(5) + 10;  // several retraces went by unseen
  machine.inp(0x3DA);
  machine.inp(0x3DA);
  machine.inp(0x3DA);
  EXPECT_EQ(host.presented, (std::vector<int64_t>{5, 6}));
}

TEST_F(MachineTest, ModeSetClearsVideoMemoryAndLoadsTheDefaultPalette) {
  machine.video_memory()[123] = 7;
  machine.outp(0x3C8, 0);
  machine.outp(0x3C9, 63);
  machine.set_mode(0x13);
  EXPECT_EQ(machine.video_memory()[123], 0);
  EXPECT_EQ(machine.dac().entries()[0], (std::array<uint8_t, 3>{0, 0, 0}));
  EXPECT_EQ(machine.dac().entries()[15], (std::array<uint8_t, 3>{63, 63, 63}));
  EXPECT_EQ(machine.dac().entries()[32], (std::array<uint8_t, 3>{0, 0, 63}));
  EXPECT_EQ(machine.dac().entries()[44], (std::array<uint8_t, 3>{63, 63, 0}));
  machine.set_mode(0x03);
  EXPECT_EQ(host.modes, (std::vector<uint8_t>{0x13, 0x03}));
}

TEST_F(MachineTest, ConsoleLooksWithoutTakingAndTakesOneByteAtATime) {
  EXPECT_EQ(machine.kbhit(), 0);
  host.keys = {0, 72, 'q'};  // Up arrow, then q
  EXPECT_NE(machine.kbhit(), 0);
  EXPECT_NE(machine.kbhit(), 0);
  EXPECT_EQ(machine.getch(), 0);
  EXPECT_EQ(machine.getch(), 72);
  EXPECT_EQ(machine.getch(), 'q');
  EXPECT_EQ(machine.kbhit(), 0);
}

// kbhit() and the status 130 it halts with, or -1 when it returns.
int look(Machine& machine) {
  try {
    machine.kbhit();
    return -1;
  } catch (const Halt& halt) {
    return halt.status;
  }
}

TEST_F(MachineTest, ConsoleBreakEndsTheProgramAtTheNextLook) {
  machine.console().request_break();
  machine.console().push('x');
  EXPECT_EQ(look(machine), 130);
  EXPECT_EQ(machine.kbhit(), 0xFF);  // acted on once; the key typed after it is still there
}

// First in, first out: a key typed before the break is the key the program reads.
TEST_F(MachineTest, KeysTypedBeforeABreakComeFirst) {
  machine.console().push('a');
  machine.console().request_break();
  EXPECT_EQ(machine.kbhit(), 0xFF);
  EXPECT_EQ(machine.getch(), 'a');
  EXPECT_EQ(look(machine), 130);
}

// The window host queues keys while it waits and hands them over at the next look, the
// break in its place among them.
TEST(Console, TakeKeepsTheOrder) {
  Console typed, console;
  console.push('x');
  typed.push('a');
  typed.request_break();
  typed.push_extended(72);
  console.take(typed);
  EXPECT_FALSE(typed.waiting());
  EXPECT_FALSE(typed.consume_break());
  EXPECT_EQ(console.read(), 'x');
  EXPECT_EQ(console.read(), 'a');
  EXPECT_FALSE(console.waiting());
  EXPECT_TRUE(console.consume_break());
  EXPECT_EQ(console.read(), 0);
  EXPECT_EQ(console.read(), 72);
  EXPECT_FALSE(console.waiting());
}

TEST_F(MachineTest, GetchPassesOverABreak) {
  machine.console().request_break();
  machine.console().push('q');
  EXPECT_EQ(machine.getch(), 'q');
  EXPECT_EQ(machine.kbhit(), 0);
}

// Programs for Machine::run: each ends one way.
void returns_in_text_mode() {
  pc::set_mode(0x13);
  pc::set_mode(0x03);
}
void halted_in_graphics_mode() {
  pc::set_mode(0x13);
  pc::video_memory()[0] = 9;
  throw Halt{143};
}
void halted_in_text_mode() { throw Halt{129}; }
void fails() {
  pc::set_mode(0x13);
  throw std::runtime_error("a host's file could not be written");
}

TEST_F(MachineTest, RunGivesTheStatusAndTellsTheHostWhatAHaltLeftOnScreen) {
  EXPECT_EQ(machine.run(returns_in_text_mode), 0);
  EXPECT_TRUE(host.stopped_on.empty());
  EXPECT_EQ(machine.run(halted_in_graphics_mode), 143);
  EXPECT_EQ(host.stopped_on, std::vector<uint8_t>{9});
  ManualHost text_host;
  Machine text(text_host);
  EXPECT_EQ(text.run(halted_in_text_mode), 129);
  EXPECT_TRUE(text_host.stopped_on.empty());  // no graphics screen to keep
}

TEST_F(MachineTest, RunLeavesThePcOperationsAsTheyWereOnEveryRoadOut) {
  Attach outer(machine);
  ManualHost other_host;
  Machine other(other_host);
  EXPECT_THROW(other.run(fails), std::runtime_error);
  EXPECT_EQ(pc::video_memory(), machine.video_memory());
  EXPECT_EQ(other.run(halted_in_text_mode), 129);
  EXPECT_EQ(pc::video_memory(), machine.video_memory());
}

TEST_F(MachineTest, GetchWaitsForAKey) {
  class LateKeyHost : public ManualHost {
   public:
    void pump(Console& console) override {
      if (clock >= 50'000'000) console.push(27);
    }
  } late;
  Machine m(late);
  EXPECT_EQ(m.getch(), 27);
  EXPECT_GE(late.clock, 50'000'000);
}

// A clock that overshoots every wait by `late` nanoseconds, as sleeping on a busy
// computer does.
class LateHost : public Host {
 public:
  explicit LateHost(int64_t late) : late_(late) {}
  int64_t now() override { return clock_; }
  void wait_until(int64_t t) override { clock_ = std::max(clock_, t + late_); }
  void pump(Console&) override {}
  void present(const Screen&) override {}
  void mode_changed(uint8_t, const Screen&) override {}

 private:
  int64_t clock_ = 0;
  int64_t late_;
};

TEST(StatusRegister, EachRetraceIsSeenHoweverLateTheSleepEnds) {
  // On time; later than the 64 us the retrace bit is set; later than the gap between
  // retrace and the next refresh's picture.
  for (int64_t late : {0, 100'000, 1'000'000}) {
    SCOPED_TRACE(late);
    LateHost host(late);
    Machine machine(host);
    machine.set_mode(0x13);
    // The presentation wait of ten frames: the bit set, then clear again.
    for (int frame = 1; frame <= 10; frame++) {
      int polls = 0;
      while (!(machine.inp(0x3DA) & 8)) ASSERT_LT(++polls, 10) << "frame " << frame;
      while (machine.inp(0x3DA) & 8) ASSERT_LT(++polls, 10) << "frame " << frame;
      // Frame n is copied in the refresh after retrace n: no retrace was missed.
      EXPECT_LT(host.now(), retrace_start_ns(frame + 1)) << "frame " << frame;
    }
  }
}

}  // namespace
