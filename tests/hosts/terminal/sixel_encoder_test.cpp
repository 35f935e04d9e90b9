// The sixel encoder in a terminal: where the picture goes in the text area.
#include <gtest/gtest.h>

#include <string>

#include "hosts/terminal/sixel_encoder.h"
#include "tests/hosts/shared/sixel_decoder.h"

namespace {

using testing::sixel::decode;
using testing::sixel::Decoded;
using testing::sixel::fire;
using testing::sixel::Frame;

TEST(SixelEncoder, PictureCentredInTheTextAreaAboveItsLastRow) {
  hosts::SixelEncoder encoder;
  std::string out;
  // xterm -ti vt340 at 80x24: 484x316, its largest image 480x312.
  encoder.resize(hosts::TerminalSize{80, 24, 484, 316, 480, 312}, out);
  EXPECT_NE(out.find("\x1b[?80h"), std::string::npos);  // sixel display mode
  const Frame& f = fire();
  out.clear();
  encoder.draw(machine::Screen{f.pixels.data(), &f.palette, 1}, out);
  Decoded d = decode(out);
  // Cells of 6x13 (the 4 pixels more are its border): 23 rows of 13 are 299, 4:3 of
  // that is 399 wide, centred in 480.
  EXPECT_EQ(d.height, 299);
  EXPECT_EQ(d.width, 40 + 399);
  // Nothing new, nothing sent.
  out.clear();
  encoder.draw(machine::Screen{f.pixels.data(), &f.palette, 1}, out);
  EXPECT_EQ(out, "");
}

}  // namespace
