// The colours a terminal takes: 24-bit SGR codes (38;2;r;g;b and 48;2;r;g;b), or the
// nearest of the 256-colour cube and grey ramp (38;5;n) where it lacks 24-bit colour
// (capabilities.h says which).
#pragma once

#include <cstdint>

namespace hosts {

// 24-bit colour codes or the 256 colours.
enum class ColourMode { direct, indexed256 };

// The nearest entry (16 to 255) of the 256-colour cube (levels 0, 95, 135 ... 255) and
// grey ramp (8, 18 ... 238) by squared distance; the cube wins a tie.
uint8_t nearest_256(uint8_t r, uint8_t g, uint8_t b);

// The colour code of an RGB pixel: 0xRRGGBB, or its nearest of the 256 colours.
uint32_t colour_code(ColourMode mode, const uint8_t* rgb);

}  // namespace hosts
