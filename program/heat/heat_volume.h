// The heat volume and what feeds it.
//
// `torvex` is 81 cells a row, 51 rows a slice (4131 cells), 11 slices (45441 cells),
// addressed by a 16-bit linear index s*4131 + r*81 + c. Slice 10 is the source slice,
// slice 0 the front; cells 45441 to 45547 are the margin behind the source slice.
// Neighbours are pure index arithmetic: stepping off a row or slice lands in the next.
#pragma once

#include <cstdint>

namespace program {

extern uint8_t torvex[65535];
extern uint8_t rand_tab[16384];

// The program's own 32-bit linear congruential generator, apart from the C library's.
namespace lcg {
void srand(uint16_t seed);
int16_t rand();
}  // namespace lcg

void init_fire();
void init_rand(uint16_t s_rand);
void draw_rand();
void shade3d();

}  // namespace program
