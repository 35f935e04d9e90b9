// The program for N frames on the headless PC, with a running hash of every page the
// screen shows (tests/frame_hash.h). Built at different optimisation levels, and set
// against plain_frame_hashes, it shows that every build draws the same frames.
//
// usage: frame_hashes N
#include "hosts/record/record.h"
#include "machine/machine.h"
#include "program/torvex.h"
#include "tests/determinism/frame_hash.h"

int main(int argc, char** argv) {
  long long frames = frame_hash::frames_argument(argc, argv);
  frame_hash::Running hash;
  hosts::RecordHost host(frames, [&](const machine::Screen& s) { hash.add(s.pixels); });
  machine::Machine(host).run(program::main);
  hash.end();
  return 0;
}
