// The program's entry. It runs on whatever machine machine/pc.h acts on.
#pragma once

namespace program {

// Sets mode 13h and the band palette, draws frames until a key waits at the console,
// takes that key, sets text mode 03h and returns.
void main();

}  // namespace program
