// The emulated monitor's 320x200 picture drawn at any size, nearest neighbour: each
// window pixel takes the source pixel under its centre, so at 960x720 every source
// pixel is 3 columns wide and 3 or 4 lines tall (720 / 200 = 3.6).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace hosts {

// The source column (0 to 319) of each of `width` window columns.
std::vector<uint16_t> scale_columns(int width);

// Draws the picture `pixels` (64000 palette indices, line by line), each index through
// `rgb`, onto `height` lines of columns.size() 32-bit pixels at `out`, `pitch` bytes
// apart. `columns` comes from scale_columns. A source line is converted once, into the
// first window line that samples it, and copied to the others.
void draw_scaled(const uint8_t* pixels, const std::array<uint32_t, 256>& rgb,
                 const std::vector<uint16_t>& columns, int height, uint8_t* out, int pitch);

}  // namespace hosts
