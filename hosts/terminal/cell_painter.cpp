#include "hosts/terminal/cell_painter.h"

#include <array>
#include <cstring>
#include <string_view>

#include "hosts/shared/sequence_text.h"

namespace hosts {

namespace {

// The most one cell can take: a cursor move, both colours, a glyph.
constexpr size_t most_per_cell = 16 + 36 + 3;

}  // namespace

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

char* CellPainter::move_to(char* p, int row, int col) {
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
  return p;
}

std::string_view CellPainter::glyph(const Cell& cell, uint32_t& fg, uint32_t& bg) const {
  // One colour is a space on it or a full block in it; two are an upper half block in
  // the upper colour on the lower, or a lower half block the other way round.
  fg = fg_;
  bg = bg_;
  if (cell.upper == cell.lower) {
    if (fg_ == cell.upper) return "\u2588";
    bg = cell.upper;
    return " ";
  }
  int upper_cost = (fg_ != cell.upper) + (bg_ != cell.lower);
  int lower_cost = (fg_ != cell.lower) + (bg_ != cell.upper);
  if (lower_cost < upper_cost) {
    fg = cell.lower;
    bg = cell.upper;
    return "\u2584";
  }
  fg = cell.upper;
  bg = cell.lower;
  return "\u2580";
}

char* CellPainter::set_colours(char* p, uint32_t fg, uint32_t bg) {
  if (fg == fg_ && bg == bg_) return p;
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
  return p;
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
      p = move_to(p, row, col);
      uint32_t fg, bg;
      std::string_view g = glyph(cell, fg, bg);
      p = set_colours(p, fg, bg);
      p = put(p, g);
      row_ = row;
      col_ = col + 1;
      shown_[i] = cell;
    }
  }
  out.append(begin, size_t(p - begin));
}

}  // namespace hosts
