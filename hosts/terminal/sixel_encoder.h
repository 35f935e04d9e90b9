// Sixel images in a terminal that draws them (xterm -ti vt340, mlterm, foot): each
// changed refresh as one image of the whole picture, in sixel display mode.
#pragma once

#include <string>
#include <string_view>

#include "hosts/shared/sixel.h"
#include "hosts/terminal/encoder.h"
#include "machine/vga.h"

namespace hosts {

// The sixel encoder: the picture at the largest 4:3 size in the terminal's text area
// and in the largest image the terminal takes (xterm's default where it does not say),
// centred as far as that image allows. Images are drawn in sixel display mode, from
// the top-left corner of the screen and without scrolling; the margins above and left
// of the picture are black in the image (and count in its size), those below and right
// the black of the screen cleared.
class SixelEncoder : public Encoder {
 public:
  void resize(const TerminalSize& size, std::string& out) override;
  void draw(const machine::Screen& screen, std::string& out) override;
  std::string_view leave() const override { return "\x1b[?80l"; }

 private:
  SixelPicture picture_;
  bool placed_ = false;
  machine::ScreenCopy shown_;
  bool drawn_ = false;
};

}  // namespace hosts
