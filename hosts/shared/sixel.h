// The emulated monitor as sixel images, for a terminal or a file.
//
// A sixel image is sent as DCS P1 ; P2 ; P3 q, raster attributes " 1 ; 1 ; width ;
// height (square pixels), colour definitions # register ; 2 ; r ; g ; b in percent, then
// bands six pixels high: for each colour, # register and one character per column,
// 63 + the bits of the band's pixels in that colour (the top pixel bit 0), ! count char
// repeating one, $ back to the band's start for the next colour, - to the next band; ST
// ends it.
//
// Mode 13h's picture is already indexed: only the registers the frame uses are defined,
// DAC entries of the same colour (the band palette's 255 entries hold 64 levels) share
// one, and each band sends each of its colours once, run-length encoded, darkest first,
// each over the pixels of the brighter ones too, which they then paint over.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/vga.h"

namespace hosts {

// A sixel image of the 320x200 screen enlarged to `width` x `height` (each pixel the
// screen pixel under its top-left corner), after `left` columns and `top` rows of black.
class SixelPicture {
 public:
  void place(int left, int top, int width, int height);
  // Appends the whole image, DCS to ST.
  void encode(const machine::Screen& screen, std::string& out);

 private:
  // The band of (up to) six image rows of registers, null past the image's end.
  void band(const std::array<const uint16_t*, 6>& rows, std::string& out);

  static constexpr uint16_t margin = 0xFFFF;  // the source of the margin's columns

  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  // Groups of columns: where each starts (and, last, the image's width), and the screen
  // column (or the margin) they show.
  std::vector<int> group_x_;
  std::vector<uint16_t> group_source_;
  std::array<uint16_t, 257> register_{};  // of each DAC entry this frame, and of black
  std::vector<uint16_t> lines_;           // each screen line's registers, group by group
  // In one band: each register's groups, as group << 6 | its bits there, and the last
  // group it was seen in (-1: not in the band yet); the bits a register may still set
  // in each group, and those of the register being sent.
  std::array<std::vector<uint32_t>, 257> own_;
  std::array<int, 257> last_;
  std::vector<uint8_t> allowed_, mine_;
  std::vector<uint16_t> in_band_;
  std::vector<char> scratch_;  // a band's bytes
};

// Sixel colour levels are percentages: the nearest to an 8-bit level.
constexpr int sixel_percent(uint8_t v) { return (v * 100 + 127) / 255; }

}  // namespace hosts
