// From the front of the heat volume to the screen.
//
// The heights of the picture are those of 51 rows of 81 cells from cell 81 on, each in
// 8.8 fixed point: the heat in the high byte, 0 in the low byte, read as signed, so
// heats 128 to 255 are negative. interpolate makes them from the cells as it goes, in
// registers. `page` is the off-screen picture, 320x200 palette indices line by line;
// bytes 64000 and up are never used.
#pragma once

#include <cstdint>

namespace program {

extern uint8_t page[65535];

void interpolate();
void show_page();

}  // namespace program
