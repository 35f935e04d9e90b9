/*
 * Scales a paletted screen to a rectangle in the terminal and writes it as a single sixel image,
 * with black margins above and to the left. A resize chooses the rectangle, builds the tables that
 * depend on its size and clears the terminal, so it has to come before a draw can show anything. A
 * draw skips a screen equal to the last one sent; otherwise the colours become registers, the
 * screen lines become rows of registers, and these go out in bands six pixels high.
 */
#include "hosts/terminal/sixel.h"

#include <algorithm>
#include <cstring>

#include "hosts/shared/real_time.h"

namespace hosts {

namespace {

// Digits come out lowest first, so they are stored and then written backwards. Ten places hold the
// largest 32-bit value, and the do loop makes 0 give one digit.
void put_number(std::string& out, unsigned v) {
  char d[10];
  int n = 0;
  do {
    d[n++] = char('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0) out += d[--n];
}

// `count` times the sixel `c`.
void put_run(std::string& out, char c, int count) {
  // A repeat such as !4c takes three characters, so it saves nothing below a count of four. A
  // count of 0 writes nothing, which band() relies on.
  if (count >= 4) {
    out += '!';
    put_number(out, unsigned(count));
    out += c;
  } else {
    out.append(size_t(count), c);
  }
}

}  // namespace

void SixelPicture::place(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  source_x_.resize(size_t(width));
  for (int x = 0; x < width; x++) {
    // Column x of the picture shows this screen column; 64 bits keep the product from overflowing.
    source_x_[size_t(x)] = uint16_t(int64_t(x) * machine::screen_width / width);
  }
  lines_.resize(size_t(machine::screen_height + 1) * size_t(left + width));
  last_x_.fill(-1);
}

// Needs place() first, with a height above 0: the line buffer is sized there and the rows are
// divided by the height.
void SixelPicture::encode(const machine::Screen& screen, std::string& out) {
  // Registers for the colours in use and for the black around the picture (entry 256
  // here): equal colours (as percentages) share one.
  std::array<bool, 257> used{};
  for (int i = 0; i < machine::screen_size; i++) used[screen.pixels[i]] = true;
  used[256] = left_ > 0 || top_ > 0;
  const machine::RgbPalette rgb = machine::to_rgb(*screen.palette);
  std::array<uint32_t, 257> keys;
  int n = 0;
  for (int i = 0; i < 257; i++) {
    if (!used[size_t(i)]) continue;
    const machine::Rgb c = i < 256 ? rgb[size_t(i)] : machine::Rgb{0, 0, 0};
    // Percentages fit in 7 bits and the entry in 9: red from bit 23, green from 16, blue from 9.
    // Sorting then puts equal colours side by side, so comparing with the previous key is enough
    // to share a register.
    keys[size_t(n++)] = uint32_t(sixel_percent(c.r)) << 23 | uint32_t(sixel_percent(c.g)) << 16 |
                        uint32_t(sixel_percent(c.b)) << 9 | uint32_t(i);
  }
  std::sort(keys.begin(), keys.begin() + n);

  const int canvas_w = left_ + width_, canvas_h = top_ + height_;
  out += "\x1bP0;1;0q\"1;1;";
  put_number(out, unsigned(canvas_w));
  out += ';';
  put_number(out, unsigned(canvas_h));
  int registers = 0;
  for (int k = 0; k < n; k++) {
    uint32_t colour = keys[size_t(k)] >> 9;
    if (k == 0 || colour != keys[size_t(k - 1)] >> 9) {
      out += '#';
      put_number(out, unsigned(registers++));
      out += ";2;";
      put_number(out, colour >> 14);
      out += ';';
      put_number(out, (colour >> 7) & 127);
      out += ';';
      put_number(out, colour & 127);
    }
    register_[keys[size_t(k)] & 511] = uint16_t(registers - 1);
  }

  // Each screen line once as registers across the image, the margin's black first; the
  // last line all black, for the rows above the picture.
  const size_t line = size_t(canvas_w);
  for (int y = 0; y <= machine::screen_height; y++) {
    uint16_t* regs = &lines_[size_t(y) * line];
    // Without margins register_[256] is not set here, but then nothing reads the black line or a
    // left margin.
    std::fill(regs, regs + (y < machine::screen_height ? left_ : canvas_w), register_[256]);
    if (y == machine::screen_height) continue;
    const uint8_t* src = screen.pixels + y * machine::screen_width;
    for (int x = 0; x < width_; x++) regs[left_ + x] = register_[src[source_x_[size_t(x)]]];
  }
  const uint16_t* black = &lines_[size_t(machine::screen_height) * line];
  for (int y0 = 0; y0 < canvas_h; y0 += 6) {
    // Rows below the canvas stay null, which ends the column loop in band(): a canvas 200 high has
    // two rows in its last band.
    std::array<const uint16_t*, 6> rows{};
    for (int k = 0; k < 6 && y0 + k < canvas_h; k++) {
      int y = y0 + k - top_;
      rows[size_t(k)] =
          y < 0 ? black : &lines_[size_t(int64_t(y) * machine::screen_height / height_) * line];
    }
    band(rows, out);
    if (y0 + 6 < canvas_h) out += '-';
  }
  out += "\x1b\\";
}

// Gathers, for each register, its columns in rising order as x << 6 | row bits, then writes one
// pass per register over the same band. A register at column 5 in rows 0 and 2 gives 320 | 1 | 4 =
// 325, written as character 63 + 5, 'D'.
void SixelPicture::band(const std::array<const uint16_t*, 6>& rows, std::string& out) {
  const int canvas_w = left_ + width_;
  for (int x = 0; x < canvas_w; x++) {
    for (int k = 0; k < 6; k++) {
      const uint16_t* regs = rows[size_t(k)];
      if (regs == nullptr) break;
      uint16_t r = regs[x];
      std::vector<uint32_t>& cols = columns_[r];
      if (last_x_[r] == x) {
        cols.back() |= 1u << k;
        continue;
      }
      if (cols.empty()) in_band_.push_back(r);
      last_x_[r] = x;
      cols.push_back(uint32_t(x) << 6 | 1u << k);
    }
  }
  bool first = true;
  for (uint16_t r : in_band_) {
    std::vector<uint32_t>& cols = columns_[r];
    // Returns to the left edge, so that the next register is laid over the same six rows.
    if (!first) out += '$';
    first = false;
    out += '#';
    put_number(out, r);
    int at = 0;  // the column the next sixel goes to
    char run = 0;
    int count = 0;
    for (uint32_t e : cols) {
      int x = int(e >> 6);
      char c = char(63 + (e & 63));
      if (x != at) {
        put_run(out, run, count);
        count = 0;
        // '?' is the sixel with no bits, skipping columns other registers paint: after column 2
        // with the next at 7, the gap is 7 - 3 = 4, or "!4?".
        put_run(out, '?', x - at);
      }
      if (c != run || count == 0) {
        put_run(out, run, count);
        run = c;
        count = 0;
      }
      count++;
      at = x + 1;
    }
    put_run(out, run, count);
    cols.clear();
    // The next band starts with empty lists; a column left here could match and reach back() on an
    // empty one.
    last_x_[r] = -1;
  }
  in_band_.clear();
}

void SixelEncoder::resize(const TerminalSize& size, std::string& out) {
  // Whole cells (the pixel size may count a border too), 10x20 pixels without one. The
  // last text row is left out: some terminals (xterm) draw no sixel pixels there in
  // sixel display mode.
  const bool told = size.width_px > 0 && size.height_px > 0 && size.cols > 0 && size.rows > 0;
  const int cell_w = told ? size.width_px / size.cols : 10;
  const int cell_h = told ? size.height_px / size.rows : 20;
  const int area_w = cell_w * size.cols;
  const int area_h = cell_h * (size.rows > 1 ? size.rows - 1 : size.rows);
  Rect fit = fit_4_3(area_w, area_h);
  if (size.graphics_w > 0 && size.graphics_h > 0 &&
      (fit.w > size.graphics_w || fit.h > size.graphics_h)) {
    Rect most = fit_4_3(std::min(fit.w, size.graphics_w), std::min(fit.h, size.graphics_h));
    fit.w = most.w;
    fit.h = most.h;
    fit.x = (area_w - fit.w) / 2;
    fit.y = (area_h - fit.h) / 2;
  }
  // An empty fit leaves nothing placed, and draw() then writes nothing.
  placed_ = fit.w > 0 && fit.h > 0;
  if (placed_) picture_.place(fit.x, fit.y, fit.w, fit.h);
  // The screen is cleared below, so even an unchanged picture must be sent again.
  drawn_ = false;
  // Black where the picture is not, as around a monitor's picture.
  out += "\x1b[?80h\x1b[0;40m\x1b[2J\x1b[0m";
}

void SixelEncoder::draw(const machine::Screen& screen, std::string& out) {
  if (!placed_) return;
  // The palette counts as well as the pixels, since a palette change alone alters the picture.
  if (drawn_ && std::memcmp(shown_.pixels.data(), screen.pixels, machine::screen_size) == 0 &&
      shown_.palette == *screen.palette) {
    return;
  }
  shown_.copy(screen);
  drawn_ = true;
  picture_.encode(screen, out);
}

}  // namespace hosts
