#include "render/render.h"

#include "display/pc.h"
#include "heat/heat.h"

namespace program {

int16_t h_table[4131];
uint8_t page[65535];

void upgrade_table() {
  uint16_t off = 0x51;
  for (uint16_t yy = 0; yy < 0x1023; yy += 81) {
    for (int16_t ix = 0; ix < 81; ix++) {
      // Heats of 128 and more land in the sign bit and read as negative heights.
      h_table[yy + ix] = int16_t(uint16_t(torvex[off] << 8));
      off++;
    }
  }
}

void interpolate() {
  for (int16_t iy = 0; iy < 50; iy++) {
    for (int16_t ix = 0; ix < 0x50; ix++) {
      uint16_t off = uint16_t(81 * iy + ix);
      // Every difference is cut back to 16 bits before its shift: heights are heats on
      // a circle of 256, and a step runs the short way round it.
      int16_t dsy = int16_t(int16_t(h_table[off + 81] - h_table[off]) >> 2);
      int16_t dey = int16_t(int16_t(h_table[off + 82] - h_table[off + 1]) >> 2);
      int16_t sy = h_table[off];
      int16_t ey = h_table[off + 1];
      off = uint16_t(((iy << 6) + ix + (iy << 8)) << 2);
      for (int16_t line = 0; line < 4; line++) {
        int16_t dx = int16_t(int16_t(ey - sy) >> 2);
        int16_t sx = sy;
        for (int16_t x = 0; x < 4; x++) {
          // Bits 7 to 14: twice the heat, modulo 256.
          page[off] = uint8_t(sx >> 7);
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

void show_page() {
  // Wait for a retrace to begin, then for it to end: the copy runs while the display
  // scans the picture out.
  while (!(pc::inp(0x3DA) & 8)) {
  }
  while (pc::inp(0x3DA) & 8) {
  }
  for (uint16_t off = 0; off < 0x7D00; off++) {
    pc::pokew(uint16_t(2 * off), uint16_t(page[2 * off] | page[2 * off + 1] << 8));
  }
}

}  // namespace program
