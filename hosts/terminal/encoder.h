// One way of drawing the emulated monitor in a terminal.
//
// The session (session.h) owns the terminal: raw mode, the alternate screen, the keys,
// the writer that keeps only the newest picture, and giving it all back. An encoder
// only turns pictures into the bytes that show them, for one kind of terminal output
// (half blocks in colour, say).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "machine/vga.h"

namespace hosts {

// The terminal's size in cells, and in pixels where the terminal reports it (else 0);
// the largest image it takes, if it says.
struct TerminalSize {
  int cols = 0, rows = 0;
  int width_px = 0, height_px = 0;
  int graphics_w = 0, graphics_h = 0;
  bool operator==(const TerminalSize&) const = default;
};

class Encoder {
 public:
  virtual ~Encoder() = default;

  // The terminal is now `size` (and was cleared or is new): appends to `out` what
  // clears it and lays the picture out anew. The next draw draws the whole picture.
  virtual void resize(const TerminalSize& size, std::string& out) = 0;

  // Appends to `out` what changes the terminal from the picture drawn last to `screen`
  // (nothing if it would not change). `screen` holds only for the call.
  virtual void draw(const machine::Screen& screen, std::string& out) = 0;

  // What undoes, on the way out, the modes and pictures that leaving the alternate
  // screen does not; it holds as long as the encoder.
  virtual std::string_view leave() const { return {}; }

  // How many pictures may be on their way to the terminal at once: one where a picture
  // takes back what the terminal has still to read of the one before.
  virtual size_t most_in_flight() const { return SIZE_MAX; }
};

}  // namespace hosts
