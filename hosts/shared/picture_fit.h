// Where the emulated monitor's picture goes on an output of any shape.
//
// A VGA monitor shows mode 13h's 320 x 200 on a 4:3 tube, with pixels 1.2 times taller
// than wide; a host shows it the same way on square pixels (or terminal cells counted as
// such): the largest 4:3 rectangle the output holds, centred, with black bars around it.
#pragma once

namespace hosts {

// A rectangle on an output, in its pixels (or terminal cells), or of a picture.
struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
  bool empty() const { return w == 0 || h == 0; }
  // The same rectangle on an output enlarged `k` times.
  Rect scaled(int k) const { return {x * k, y * k, w * k, h * k}; }
};

// The largest rectangle of 4:3 shape in a `w` x `h` area of square pixels, centred:
// the height is 3/4 of the width, or the width 4/3 of the height, rounded to nearest;
// at least 1 x 1 in an area of at least 1 x 1.
Rect fit_4_3(int w, int h);

}  // namespace hosts
