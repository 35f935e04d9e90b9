#include "hosts/shared/picture_fit.h"

#include <algorithm>
#include <cstdint>

namespace hosts {

Rect fit_4_3(int w, int h) {
  Rect r;
  if (w <= 0 || h <= 0) return r;
  r.h = std::min(h, int((3 * int64_t(w) + 2) / 4));    // 3/4 of the full width, rounded
  r.w = std::min(w, int((8 * int64_t(r.h) + 3) / 6));  // 4/3 of that height, rounded
  r.x = (w - r.w) / 2;
  r.y = (h - r.h) / 2;
  return r;
}

}  // namespace hosts
