#include "hosts/terminal/sixel_encoder.h"

#include <algorithm>

#include "hosts/shared/picture_fit.h"

namespace hosts {

namespace {

// The largest image xterm takes when it does not say: its maxGraphicSize resource's
// default. An image wider or taller than a terminal's limit is dropped whole.
constexpr int default_graphics_w = 1000, default_graphics_h = 1000;

}  // namespace

void SixelEncoder::resize(const TerminalSize& size, std::string& out) {
  // Whole cells (the pixel size may count a border too), 10x20 pixels without one. The
  // last text row is left out: some terminals (xterm) draw no sixel pixels there in
  // sixel display mode.
  const bool told = size.width_px > 0 && size.height_px > 0 && size.cols > 0 && size.rows > 0;
  const int cell_w = told ? size.width_px / size.cols : 10;
  const int cell_h = told ? size.height_px / size.rows : 20;
  const int area_w = cell_w * size.cols;
  const int area_h = cell_h * (size.rows > 1 ? size.rows - 1 : size.rows);
  const bool limited = size.graphics_w > 0 && size.graphics_h > 0;
  const int most_w = limited ? size.graphics_w : default_graphics_w;
  const int most_h = limited ? size.graphics_h : default_graphics_h;
  // The image holds the black margins left of and above the picture as well: the
  // picture is the largest within the text area and the limit, centred as far as the
  // image then stays within the limit.
  Rect fit = fit_4_3(std::min(area_w, most_w), std::min(area_h, most_h));
  fit.x = std::min((area_w - fit.w) / 2, most_w - fit.w);
  fit.y = std::min((area_h - fit.h) / 2, most_h - fit.h);
  placed_ = fit.w > 0 && fit.h > 0;
  if (placed_) picture_.place(fit.x, fit.y, fit.w, fit.h);
  drawn_ = false;
  // Black where the picture is not, as around a monitor's picture.
  out += "\x1b[?80h\x1b[0;40m\x1b[2J\x1b[0m";
}

void SixelEncoder::draw(const machine::Screen& screen, std::string& out) {
  if (!placed_) return;
  if (drawn_ && shown_.shows(screen)) return;
  shown_.copy(screen);
  drawn_ = true;
  picture_.encode(screen, out);
}

}  // namespace hosts
