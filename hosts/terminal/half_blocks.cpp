#include "hosts/terminal/half_blocks.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "hosts/shared/sequence_text.h"

namespace hosts {

namespace {

// The most one cell can take: a cursor move, both colours, a glyph.
constexpr size_t most_per_cell = 16 + 36 + 3;

}  // namespace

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

BoxFilter::Axis BoxFilter::make_axis(int src, int dst) {
  // Input pixel i spans [i*dst, (i+1)*dst) and output pixel o spans [o*src, (o+1)*src):
  // both axes then have the same length, src*dst, in whole units.
  Axis a;
  a.taps = 0;
  for (int o = 0; o < dst; o++) {
    int lo = o * src, hi = lo + src;
    int i0 = lo / dst, i1 = (hi - 1) / dst;
    a.first.push_back(i0);
    a.count.push_back(i1 - i0 + 1);
    a.taps = std::max(a.taps, i1 - i0 + 1);
  }
  // Every output gets `taps` weights, the ones past its last input pixel 0, so that
  // one loop of a fixed length serves them all.
  a.weight.assign(size_t(dst) * a.taps, 0);
  for (int o = 0; o < dst; o++) {
    int lo = o * src, hi = lo + src;
    for (int k = 0; k < a.count[o]; k++) {
      int i = a.first[o] + k;
      a.weight[size_t(o) * a.taps + k] =
          uint32_t(std::min(hi, (i + 1) * dst) - std::max(lo, i * dst));
    }
  }
  return a;
}

BoxFilter::BoxFilter(int src_w, int src_h, int dst_w, int dst_h)
    : src_w_(src_w),
      src_h_(src_h),
      dst_w_(dst_w),
      dst_h_(dst_h),
      x_(make_axis(src_w, dst_w)),
      y_(make_axis(src_h, dst_h)),
      column_(size_t(src_w + x_.taps) * 3, 0) {
  // Weights sum to src_w across and src_h down, so a weighted sum s is at most
  // 255 * total. Then (s + total/2) * total stays below 2^40 for a total up to 2^16,
  // and (s + total/2) * ceil(2^40 / total) >> 40 is the exact rounded quotient.
  total_ = uint64_t(src_w) * uint64_t(src_h);
  reciprocal_ = ((uint64_t(1) << 40) + total_ - 1) / total_;
}

namespace {

// sum = (sum & keep) + w * in over n values, in blocks of a fixed length that the
// compiler turns into vector instructions.
void add_line(uint16_t* __restrict sum, const uint8_t* __restrict in, size_t n, uint16_t w,
              uint16_t keep) {
  constexpr size_t block = 32;
  size_t j = 0;
  for (; j + block <= n; j += block) {
    for (size_t q = j; q < j + block; q++) sum[q] = uint16_t((sum[q] & keep) + w * in[q]);
  }
  for (; j < n; j++) sum[j] = uint16_t((sum[j] & keep) + w * in[j]);
}

}  // namespace

uint8_t BoxFilter::divide(uint32_t sum) const {
  return uint8_t(((sum + total_ / 2) * reciprocal_) >> 40);
}

void BoxFilter::apply(const uint8_t* src, uint8_t* dst) {
  const size_t line = size_t(src_w_) * 3;
  for (int dy = 0; dy < dst_h_; dy++) {
    // Down first, over whole input lines: the weights of one output line sum to src_h,
    // so 255 * src_h fits 16 bits (src_h up to 257).
    const uint32_t* wy = &y_.weight[size_t(dy) * y_.taps];
    for (int k = 0; k < y_.count[dy]; k++) {
      // The first line starts the sums.
      add_line(column_.data(), src + size_t(y_.first[dy] + k) * line, line, uint16_t(wy[k]),
               k == 0 ? 0 : 0xFFFF);
    }
    // Then across: at most 255 * src_h * src_w.
    uint8_t* out = dst + size_t(dy) * dst_w_ * 3;
    for (int dx = 0; dx < dst_w_; dx++) {
      const uint16_t* p = &column_[size_t(x_.first[dx]) * 3];
      const uint32_t* wx = &x_.weight[size_t(dx) * x_.taps];
      uint32_t r = 0, g = 0, b = 0;
      for (int k = 0; k < x_.taps; k++, p += 3) {
        r += wx[k] * p[0];
        g += wx[k] * p[1];
        b += wx[k] * p[2];
      }
      out[0] = divide(r);
      out[1] = divide(g);
      out[2] = divide(b);
      out += 3;
    }
  }
}

uint8_t nearest_256(uint8_t r, uint8_t g, uint8_t b) {
  // Cube levels 0, 95, 135, 175, 215, 255: the nearest lies below 48, below 115, or in
  // one of the 40-wide steps above.
  auto level = [](int v) { return v < 48 ? 0 : v < 115 ? 1 : (v - 35) / 40; };
  auto value = [](int i) { return i == 0 ? 0 : 55 + 40 * i; };
  int ri = level(r), gi = level(g), bi = level(b);
  auto sq = [](int d) { return d * d; };
  int cube = sq(r - value(ri)) + sq(g - value(gi)) + sq(b - value(bi));
  // The grey ramp 8 + 10k, k 0 to 23: the nearest grey to the mean of the three.
  int k = std::clamp(((r + g + b) - 24 + 15) / 30, 0, 23);
  int grey_level = 8 + 10 * k;
  int grey = sq(r - grey_level) + sq(g - grey_level) + sq(b - grey_level);
  if (grey < cube) return uint8_t(232 + k);
  return uint8_t(16 + 36 * ri + 6 * gi + bi);
}

void CellPainter::reset(const Layout& layout) {
  layout_ = layout;
  shown_.assign(size_t(layout.width) * layout.cell_rows(), Cell{unknown, unknown});
  scratch_.resize(shown_.size() * most_per_cell);
  fg_ = bg_ = unknown;
  row_ = col_ = -1;
}

namespace {

// Decimal digits of 0 to 255, for colour components and indices.
struct Digits {
  char text[3];
  uint8_t length;
};
constexpr auto digits = [] {
  std::array<Digits, 256> d{};
  for (int v = 0; v < 256; v++) {
    int n = 0;
    if (v >= 100) d[v].text[n++] = char('0' + v / 100);
    if (v >= 10) d[v].text[n++] = char('0' + v / 10 % 10);
    d[v].text[n++] = char('0' + v % 10);
    d[v].length = uint8_t(n);
  }
  return d;
}();

char* put(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

char* put_byte(char* p, unsigned v) {
  std::memcpy(p, digits[v].text, 3);  // the spare bytes are overwritten next
  return p + digits[v].length;
}

}  // namespace

char* CellPainter::colour(char* p, uint32_t code) const {
  if (mode_ == ColourMode::direct) {
    p = put(p, ";2;");
    p = put_byte(p, code >> 16);
    *p++ = ';';
    p = put_byte(p, (code >> 8) & 0xFF);
    *p++ = ';';
    return put_byte(p, code & 0xFF);
  }
  p = put(p, ";5;");
  return put_byte(p, code);
}

void CellPainter::paint(const std::vector<Cell>& next, std::string& out) {
  const int rows = layout_.cell_rows();
  char* const begin = scratch_.data();
  char* p = begin;
  for (int r = 0; r < rows; r++) {
    for (int c = 0; c < layout_.width; c++) {
      size_t i = size_t(r) * layout_.width + c;
      const Cell cell = next[i];
      if (cell == shown_[i]) continue;
      int row = layout_.top + r, col = layout_.left + c;
      if (row != row_ || col < col_) {
        p = put(p, "\x1b[");
        p = put_number(p, unsigned(row + 1));
        *p++ = ';';
        p = put_number(p, unsigned(col + 1));
        *p++ = 'H';
      } else if (col > col_) {
        p = put(p, "\x1b[");
        p = put_number(p, unsigned(col - col_));
        *p++ = 'C';
      }
      // The glyph that needs the fewest colour changes: one colour is a space on it or
      // a full block in it; two are an upper half block in the upper colour on the
      // lower, or a lower half block the other way round.
      std::string_view glyph;
      uint32_t fg = fg_, bg = bg_;
      if (cell.upper == cell.lower) {
        if (fg_ == cell.upper) {
          glyph = "\u2588";
        } else {
          glyph = " ";
          bg = cell.upper;
        }
      } else {
        int upper_cost = (fg_ != cell.upper) + (bg_ != cell.lower);
        int lower_cost = (fg_ != cell.lower) + (bg_ != cell.upper);
        if (lower_cost < upper_cost) {
          glyph = "\u2584";
          fg = cell.lower;
          bg = cell.upper;
        } else {
          glyph = "\u2580";
          fg = cell.upper;
          bg = cell.lower;
        }
      }
      if (fg != fg_ || bg != bg_) {
        p = put(p, "\x1b[");
        if (fg != fg_) {
          p = put(p, "38");
          p = colour(p, fg);
        }
        if (fg != fg_ && bg != bg_) *p++ = ';';
        if (bg != bg_) {
          p = put(p, "48");
          p = colour(p, bg);
        }
        *p++ = 'm';
        fg_ = fg;
        bg_ = bg;
      }
      p = put(p, glyph);
      row_ = row;
      col_ = col + 1;
      shown_[i] = cell;
    }
  }
  out.append(begin, size_t(p - begin));
}

void ScaledScreen::resize(int width, int height) {
  filter_.emplace(machine::screen_width, machine::screen_height, width, height);
  rgb_.resize(machine::screen_size * 3 + 1);
  scaled_.resize(size_t(width) * height * 3);
}

const uint8_t* ScaledScreen::scale(const machine::Screen& screen) {
  colours_.rgb24(screen, rgb_.data());
  filter_->apply(rgb_.data(), scaled_.data());
  return scaled_.data();
}

uint32_t colour_code(ColourMode mode, const uint8_t* px) {
  if (mode == ColourMode::direct) return uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2];
  return nearest_256(px[0], px[1], px[2]);
}

void CellEncoder::resize(const TerminalSize& size, std::string& out) {
  layout_ = fit_picture(size);
  scaled_.resize(layout_.width, pixels_per_cell_ == 2 ? layout_.height : layout_.cell_rows());
  cells_.resize(size_t(layout_.width) * layout_.cell_rows());
  out += "\x1b[0m\x1b[2J";
  painter_.reset(layout_);
}

void HalfBlocks::draw(const machine::Screen& screen, std::string& out) {
  if (layout_.width == 0) return;
  const uint8_t* scaled = scaled_.scale(screen);
  const uint8_t black[3] = {0, 0, 0};
  const size_t line = size_t(layout_.width) * 3;
  for (int r = 0; r < layout_.cell_rows(); r++) {
    const uint8_t* upper = scaled + size_t(2 * r) * line;
    // An odd height leaves the lower half of the last row: black, as past the
    // monitor's picture.
    bool has_lower = 2 * r + 1 < layout_.height;
    for (int c = 0; c < layout_.width; c++) {
      const uint8_t* lower = has_lower ? upper + line + c * 3 : black;
      cells_[size_t(r) * layout_.width + c] =
          Cell{colour_code(mode_, upper + c * 3), colour_code(mode_, lower)};
    }
  }
  painter_.paint(cells_, out);
}

}  // namespace hosts
