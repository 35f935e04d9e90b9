#include "hosts/terminal/cell_layout.h"

#include <algorithm>
#include <cstdint>

#include "hosts/shared/picture_fit.h"

namespace hosts {

Layout fit_picture(const TerminalSize& size) {
  Layout l;
  const int cols = size.cols, rows = size.rows;
  if (cols <= 0 || rows <= 0) return l;
  if (size.width_px > 0 && size.height_px > 0) {
    // The 4:3 area in the terminal's pixels, back in cells and half cells, rounded.
    Rect px = fit_4_3(size.width_px, size.height_px);
    l.width = std::clamp(
        int((2 * int64_t(px.w) * cols + size.width_px) / (2 * int64_t(size.width_px))), 1, cols);
    l.height =
        std::clamp(int((4 * int64_t(px.h) * rows + size.height_px) / (2 * int64_t(size.height_px))),
                   1, 2 * rows);
  } else {
    // A cell is about twice as tall as wide: each half is a square pixel.
    Rect r = fit_4_3(cols, 2 * rows);
    l.width = r.w;
    l.height = r.h;
  }
  l.left = (cols - l.width) / 2;
  l.top = (rows - l.cell_rows()) / 2;
  return l;
}

}  // namespace hosts
