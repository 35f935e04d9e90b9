// The PC as a DOS program sees it: the handful of operations the program uses.
//
//   set_mode      video BIOS, interrupt 10h function 00h (13h: 320x200x256, 03h: 80x25 text)
//   outp/inp      I/O ports: 3C8h DAC write index, 3C9h DAC data, 3DAh input status 1
//   video_memory  segment A000h: in mode 13h the pixels, written as plain memory
//   kbhit         DOS function 0Bh: non-zero when a byte waits at the console
//   getch         DOS function 07h: one byte from the console, no echo
//
// This header is all the program knows of the machine: it includes no host library,
// and the program cannot tell which host (window, terminal, recorder) it runs on.
#pragma once

#include <cstdint>

namespace pc {

void set_mode(uint8_t mode);
void outp(uint16_t port, uint8_t value);
uint8_t inp(uint16_t port);
int kbhit();
int getch();

// The 64 KiB segment at A000h, as a far pointer to it. In mode 13h bytes 0 to 63999
// are the pixels, one palette index each, line by line from the top.
uint8_t* video_memory();

}  // namespace pc
