// From the front of the heat volume to the screen.
//
// `h_table` holds 51 rows of 81 heights in 8.8 fixed point: the heat of cell 81 + k in
// the high byte, 0 in the low byte, read as signed, so heats 128 to 255 are negative.
// `page` is the off-screen picture, 320x200 palette indices line by line; bytes 64000
// and up are never used.
#pragma once

#include <cstdint>

namespace program {

extern int16_t h_table[4131];
extern uint8_t page[65535];

void upgrade_table();
void interpolate();
void show_page();

}  // namespace program
