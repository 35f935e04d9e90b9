// The emulated monitor as an image of kitty's graphics protocol.
//
// A command is APC G keys ; payload ST. Each refresh is sent as the 320x200 screen in
// 24-bit RGB (f=24, s=320, v=200) and shown at once (a=T) as image 1, placement 1,
// which replaces the one before in place; the terminal scales it over c x r cells at the
// cursor (C=1: the cursor stays), and answers nothing (q=2). The pixels go either in a
// POSIX shared memory object the terminal reads and unlinks (t=s, its name as the
// payload in base64), when the terminal runs on this machine, or zlib-compressed in the
// payload itself (o=z), in base64 chunks of 4096 bytes (m=1 while more follow).
//
// The terminal unlinks each object as it reads it, so none can be used twice: each
// picture is a new one, made and filled in three calls (open, write, close). The last is
// unlinked where its picture may have been dropped unread: at a new layout and at the
// end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/shared/colours.h"
#include "hosts/shared/picture_fit.h"
#include "hosts/terminal/encoder.h"

namespace hosts {

// The cells the picture covers: the largest 4:3 area in the terminal's pixels (cells
// twice as tall as wide where it gives none), in whole cells, centred.
Rect fit_cells(const TerminalSize& size);

class KittyEncoder : public Encoder {
 public:
  // Through shared memory, or in the payload.
  explicit KittyEncoder(bool shared_memory);
  ~KittyEncoder() override;

  void resize(const TerminalSize& size, std::string& out) override;
  void draw(const machine::Screen& screen, std::string& out) override;
  std::string_view leave() const override { return "\x1b_Ga=d,d=I,i=1,q=2\x1b\\"; }
  // Each picture's object goes when the next is drawn: the terminal has read it by then.
  size_t most_in_flight() const override { return shared_memory_ ? 1 : SIZE_MAX; }

 private:
  // Writes the pixels to a new shared memory object; false if it cannot.
  bool share(std::string& name);
  // Unlinks the object made last, if the terminal has not.
  void forget_last();

  bool shared_memory_;
  Rect cells_;
  ColourTable colours_;
  std::vector<uint8_t> rgb_, packed_;
  machine::ScreenCopy shown_;
  bool drawn_ = false;
  std::string prefix_;    // of this process's objects' names
  uint64_t objects_ = 0;  // shared memory objects made
  std::string last_object_;
};

}  // namespace hosts
