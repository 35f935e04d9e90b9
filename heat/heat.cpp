#include "heat/heat.h"

namespace program {

uint8_t torvex[65535];
uint8_t rand_tab[16384];

namespace lcg {

// One 32-bit state; it holds 1 until the first seeding.
static uint32_t state = 1;

void srand(uint16_t seed) { state = seed; }

int16_t rand() {
  // The product keeps its low 32 bits: the generator works modulo 2^32.
  state = state * 22695477u + 1u;
  return int16_t((state >> 16) & 0x7FFF);
}

}  // namespace lcg

void init_fire() {
  // The eleven slices only: the margin behind them is left as it is.
  for (uint16_t off = 0; off < 0xB181; off++) torvex[off] = 0;
}

void init_rand(uint16_t s_rand) {
  lcg::srand(s_rand);
  for (uint16_t i = 0; i < 16384; i++) rand_tab[i] = uint8_t(lcg::rand());
}

void draw_rand() {
  uint16_t i = uint16_t(lcg::rand());
  uint16_t off = 0xA15E;
  for (int16_t iy = 0; iy < 0x33; iy += 2) {
    for (int16_t ix = 0; ix < 0x51; ix += 2) {
      uint8_t v = rand_tab[i & 0x3FFF];
      i++;
      // Each byte lands twice: here and one row down, one cell right. Past column 80
      // both run on into the next row; the last row pair reaches into the margin.
      torvex[uint16_t(off + 0x52)] = v;
      torvex[off] = v;
      off += 2;
    }
    off += 0x51;
  }
}

void shade3d() {
  // In place, ascending: every cell read is at or above the one written, so each new
  // value comes from the volume as it stood before the pass.
  for (uint16_t off = 0; off < 0xA15E; off++) {
    uint16_t sum = uint16_t(torvex[off + 0xFD2] + torvex[off + 0x1022] + torvex[off + 0x1024] +
                            torvex[off + 0x1074] + 2 * (torvex[off] + torvex[off + 0x1023]));
    int16_t col = int16_t(sum >> 3);
    if (col != 0) col--;
    torvex[off] = uint8_t(col);
  }
}

}  // namespace program
