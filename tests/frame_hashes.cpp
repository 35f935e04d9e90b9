// The program for N frames on the headless PC, with a running hash of every page the
// screen shows (tests/frame_hash.h). Built at different optimisation levels, and set
// against plain_frame_hashes, it shows that every build draws the same frames.
//
// usage: frame_hashes N
#include "display/host/record.h"
#include "display/machine.h"
#include "tests/frame_hash.h"
#include "torvex.h"

int main(int argc, char** argv) {
  long long frames = frame_hash::frames_argument(argc, argv);
  frame_hash::Running hash;
  display::RecordHost host(frames, [&](const display::Screen& s) { hash.add(s.pixels); });
  display::Machine machine(host);
  display::attach(&machine);
  program::main();
  display::attach(nullptr);
  hash.end();
  return 0;
}
