// The frame stages as plain loops, one cell, entry or pixel at a time: the readable
// model that the program's fast stages are checked and measured against.
//
// A State holds the program's arrays, so that a model can run beside the program on its
// own copy; a value-initialised one (std::make_unique<State>()) is the program at
// power-on: all zero, generator state 1. Every loop reads the way the stage is
// described: 16-bit counters, 16-bit wrap-around cut explicitly, no vectors.
#pragma once

#include <cstdint>

namespace reference {

struct State {
  uint8_t torvex[65535];
  uint8_t rand_tab[16384];
  uint32_t seed = 1;  // the generator's 32-bit state
  int16_t h_table[4131];
  uint8_t page[65535];
  uint8_t video_memory[65536];
};

void srand(State& m, uint16_t seed);
int16_t rand(State& m);

void init_fire(State& m);
void init_rand(State& m, uint16_t s_rand);
void draw_rand(State& m);
void shade3d(State& m);
void upgrade_table(State& m);
void interpolate(State& m);
// The copy of the page into video memory, 32000 word stores; there is no retrace here.
void show_page(State& m);

// Start-up's two stages (init_fire, then init_rand with 24662) and one whole frame.
void start(State& m);
void frame(State& m);

}  // namespace reference
