/*
 * Random heat enters behind ten layers of 81 by 51 cells, moves one layer a frame towards offset
 * 0, blurring and cooling, and the front layer is stretched into a 320 by 200 page. All state
 * lives in the State passed in, so start must run before the first frame.
 */
#include "reference/reference.h"

namespace reference {

void srand(State& m, uint16_t seed) { m.seed = seed; }

int16_t rand(State& m) {
  m.seed = m.seed * 22695477u + 1u;
  return int16_t((m.seed >> 16) & 0x7FFF);
}

void init_fire(State& m) {
  for (uint16_t off = 0; off < 0xB181; off++) m.torvex[off] = 0;
}

void init_rand(State& m, uint16_t s_rand) {
  srand(m, s_rand);
  for (uint16_t i = 0; i < 16384; i++) m.rand_tab[i] = uint8_t(rand(m));
}

void draw_rand(State& m) {
  uint16_t i = uint16_t(rand(m));
  uint16_t off = 0xA15E;
  for (int16_t iy = 0; iy < 0x33; iy += 2) {
    for (int16_t ix = 0; ix < 0x51; ix += 2) {
      uint8_t v = m.rand_tab[i & 0x3FFF];
      i++;
      m.torvex[uint16_t(off + 0x52)] = v;
      m.torvex[off] = v;
      off += 2;
    }
    // With the 82 cells just crossed this makes 163, two rows and one cell, so each pass starts
    // one column further right.
    off += 0x51;
  }
}

void shade3d(State& m) {
  uint8_t* t = m.torvex;
  // Ascending order lets each cell read the next layer, 4131 cells on, before this pass changes
  // it. The weights add up to 8, hence the shift by 3.
  for (uint16_t off = 0; off < 0xA15E; off++) {
    uint16_t sum = uint16_t(t[off + 0xFD2] + t[off + 0x1022] + t[off + 0x1024] + t[off + 0x1074] +
                            2 * (t[off] + t[off + 0x1023]));
    int16_t col = int16_t(sum >> 3);
    // Zero stays zero, as one less would wrap to 255.
    if (col != 0) col--;
    t[off] = uint8_t(col);
  }
}

void upgrade_table(State& m) {
  uint16_t off = 0x51;
  for (uint16_t yy = 0; yy < 0x1023; yy += 81) {
    for (int16_t ix = 0; ix < 81; ix++) {
      m.h_table[yy + ix] = int16_t(uint16_t(m.torvex[off] << 8));
      off++;
    }
  }
}

void interpolate(State& m) {
  const int16_t* h = m.h_table;
  for (int16_t iy = 0; iy < 50; iy++) {
    for (int16_t ix = 0; ix < 0x50; ix++) {
      uint16_t off = uint16_t(81 * iy + ix);
      int16_t dsy = int16_t(int16_t(h[off + 81] - h[off]) >> 2);
      int16_t dey = int16_t(int16_t(h[off + 82] - h[off + 1]) >> 2);
      int16_t sy = h[off];
      int16_t ey = h[off + 1];
      off = uint16_t(((iy << 6) + ix + (iy << 8)) << 2);
      for (int16_t line = 0; line < 4; line++) {
        // Between heats 250 and 2 the cut difference is 8, not -248, so the pixels are 244, 248,
        // 252 and 0.
        int16_t dx = int16_t(int16_t(ey - sy) >> 2);
        int16_t sx = sy;
        for (int16_t x = 0; x < 4; x++) {
          m.page[off] = uint8_t(sx >> 7);
          off++;
          sx = int16_t(sx + dx);
        }
        off += 0x13C;
        sy = int16_t(sy + dsy);
        ey = int16_t(ey + dey);
      }
    }
  }
}

void show_page(State& m) {
  for (uint16_t off = 0; off < 0x7D00; off++) {
    // Low byte first, as the PC stores a word.
    uint16_t word = uint16_t(m.page[2 * off] | m.page[2 * off + 1] << 8);
    m.video_memory[2 * off] = uint8_t(word);
    m.video_memory[2 * off + 1] = uint8_t(word >> 8);
  }
}

void start(State& m) {
  init_fire(m);
  init_rand(m, 24662);
}

void frame(State& m) {
  draw_rand(m);
  shade3d(m);
  upgrade_table(m);
  interpolate(m);
  show_page(m);
}

}  // namespace reference
