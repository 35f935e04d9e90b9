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

// Writes ";2;r;g;b" or ";5;n" at `p`; returns the end.
char* colour(char* p, ColourMode mode, uint32_t code) {
  if (mode == ColourMode::direct) {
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

// Writes at `p` what moves the cursor from `from_row`, `from_col` (-1 when not known) to
// `row`, `col` (0-based); returns the end.
char* move_cursor(char* p, int from_row, int from_col, int row, int col) {
  if (row != from_row || col < from_col) {
    p = put(p, "\x1b[");
    p = put_number(p, unsigned(row + 1));
    *p++ = ';';
    p = put_number(p, unsigned(col + 1));
    *p++ = 'H';
  } else if (col > from_col) {
    p = put(p, "\x1b[");
    p = put_number(p, unsigned(col - from_col));
    *p++ = 'C';
  }
  return p;
}

// The glyphs, their UTF-8 padded to 3 bytes so that each is copied in one fixed move.
constexpr char full_block[] = "\u2588", upper_half[] = "\u2580", lower_half[] = "\u2584",
               space[] = " \0";

// A glyph and the colours it is drawn in.
struct Glyph {
  const char* text;  // 3 bytes, of which `length` are the glyph's
  size_t length;
  uint32_t fg, bg;
};

// The glyph that shows `cell` with the fewest changes of the colours `fg` and `bg` in
// force: one colour is a space on it or a full block in it; two are an upper half block
// in the upper colour on the lower, or a lower half block the other way round.
Glyph glyph_for(const Cell& cell, uint32_t fg, uint32_t bg) {
  if (cell.upper == cell.lower) {
    if (fg == cell.upper) return {full_block, 3, fg, bg};
    return {space, 1, fg, cell.upper};
  }
  int upper_cost = (fg != cell.upper) + (bg != cell.lower);
  int lower_cost = (fg != cell.lower) + (bg != cell.upper);
  if (lower_cost < upper_cost) return {lower_half, 3, cell.lower, cell.upper};
  return {upper_half, 3, cell.upper, cell.lower};
}

// Writes at `p` what changes the colours in force from `from_fg`, `from_bg` to `fg`, `bg`
// (nothing when they are); returns the end.
char* set_colours(char* p, ColourMode mode, uint32_t from_fg, uint32_t from_bg, uint32_t fg,
                  uint32_t bg) {
  if (fg == from_fg && bg == from_bg) return p;
  p = put(p, "\x1b[");
  if (fg != from_fg) {
    p = put(p, "38");
    p = colour(p, mode, fg);
  }
  if (fg != from_fg && bg != from_bg) *p++ = ';';
  if (bg != from_bg) {
    p = put(p, "48");
    p = colour(p, mode, bg);
  }
  *p++ = 'm';
  return p;
}

}  // namespace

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
      p = move_cursor(p, row_, col_, row, col);
      const Glyph glyph = glyph_for(cell, fg_, bg_);
      p = set_colours(p, mode_, fg_, bg_, glyph.fg, glyph.bg);
      std::memcpy(p, glyph.text, 3);  // the spare bytes are overwritten next
      p += glyph.length;
      fg_ = glyph.fg;
      bg_ = glyph.bg;
      row_ = row;
      col_ = col + 1;
      shown_[i] = cell;
    }
  }
  out.append(begin, size_t(p - begin));
}

}  // namespace hosts
