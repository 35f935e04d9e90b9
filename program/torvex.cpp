// The fire: start-up, the band palette, the frame loop and shutdown.
#include "program/torvex.h"

#include <cmath>
#include <cstdlib>

#include "machine/pc.h"
#include "program/heat/heat_volume.h"
#include "program/render/render.h"

namespace program {

void main() {
  pc::set_mode(0x13);

  // Band palette: entry k gets yellow at |63 sin((k - 1) * 3pi/128)|, six humps over
  // entries 1 to 255. Entry 0 keeps the black the mode set gave it.
  pc::outp(0x3C8, 1);
  for (uint16_t yy = 0; yy < 0xFF; yy++) {
    const double pi_128 = 0.02454369260617026;  // the double nearest to pi/128
    // Truncation, not rounding: the level is the whole part of 63 sin, made positive.
    uint16_t off = uint16_t(std::abs(int16_t(std::sin(double(yy) * pi_128 * 3.0f) * 63.0f)));
    pc::outp(0x3C9, uint8_t(off));
    pc::outp(0x3C9, uint8_t(off));
    pc::outp(0x3C9, 0);
  }

  init_fire();
  init_rand(24662);

  while (!pc::kbhit()) {
    draw_rand();
    shade3d();
    upgrade_table();
    interpolate();
    show_page();
  }
  pc::getch();
  pc::set_mode(0x03);
}

}  // namespace program
