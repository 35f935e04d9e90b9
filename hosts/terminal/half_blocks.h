// The emulated monitor drawn in a terminal with half blocks.
//
// Each half of a cell is one pixel: a cell shows "▀" with the upper pixel as its
// foreground colour and the lower pixel as its background, or "▄" the other way round,
// or for one colour a space or a full block, whichever needs the fewest colour changes.
// The 320x200 picture of mode 13h fills a 4:3 screen on a monitor; here it keeps that
// shape in the terminal's cells (as tall as it says they are, else twice as tall as
// wide), scaled to the largest size that fits, centred, each pixel the area-weighted
// mean of the 320x200 pixels it covers.
// Colours go out as 24-bit SGR codes (38;2;r;g;b and 48;2;r;g;b), or as the nearest of
// the 256-colour cube and grey ramp (38;5;n) where the terminal lacks 24-bit colour.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hosts/shared/colours.h"
#include "hosts/shared/picture_fit.h"
#include "hosts/terminal/encoder.h"
#include "machine/vga.h"

namespace hosts {

// Where the picture sits in a terminal of `cols` x `rows` cells (0-based cell
// coordinates). `width` is in cells and pixels, `height` in pixels (half cells).
struct Layout {
  int left = 0, top = 0;
  int width = 0, height = 0;
  int cell_rows() const { return (height + 1) / 2; }
  bool operator==(const Layout&) const = default;
};

// The largest 4:3 picture that fits, at least one pixel in a terminal of at least one
// cell: fit_4_3 over the terminal's pixels where it gives them, rounded to whole cells
// across and half cells down; else over cols x 2 rows of square pixels.
Layout fit_picture(const TerminalSize& size);

// Area-weighted resampling of an RGB image (3 bytes a pixel, rows from the top): each
// output pixel is the mean of the input pixels under it, weighted by the area they
// cover, rounded to the nearest integer.
class BoxFilter {
 public:
  // src_h at most 257, src_w * src_h at most 2^16.
  BoxFilter(int src_w, int src_h, int dst_w, int dst_h);
  void apply(const uint8_t* src, uint8_t* dst);

 private:
  // For each output pixel along one axis: the first input pixel under it, how many,
  // and the overlap of each (in units where an input pixel is `dst` long and an output
  // pixel `src` long, so the weights of one output pixel sum to `src`), `taps` weights
  // an output pixel.
  struct Axis {
    std::vector<int> first, count;
    int taps;
    std::vector<uint32_t> weight;
  };
  static Axis make_axis(int src, int dst);
  // The rounded mean of a weighted sum.
  uint8_t divide(uint32_t sum) const;

  int src_w_, src_h_, dst_w_, dst_h_;
  Axis x_, y_;
  uint64_t total_, reciprocal_;
  std::vector<uint16_t> column_;  // one output line weighted down only, then zeros
};

// The emulated screen in RGB, scaled by the box filter to the terminal's pixels.
class ScaledScreen {
 public:
  void resize(int width, int height);
  // `screen` as width x height pixels, 3 bytes a pixel, rows from the top; holds until
  // the next call. Only after a resize to a non-empty size.
  const uint8_t* scale(const machine::Screen& screen);

 private:
  ColourTable colours_;
  std::optional<BoxFilter> filter_;
  std::vector<uint8_t> rgb_, scaled_;
};

// 24-bit colour codes or the 256 colours (capabilities.h says which a terminal takes).
enum class ColourMode { direct, indexed256 };

// The nearest entry (16 to 255) of the 256-colour cube (levels 0, 95, 135 ... 255) and
// grey ramp (8, 18 ... 238) by squared distance; the cube wins a tie.
uint8_t nearest_256(uint8_t r, uint8_t g, uint8_t b);

// The colour code of an RGB pixel: 0xRRGGBB, or its nearest of the 256 colours.
uint32_t colour_code(ColourMode mode, const uint8_t* rgb);

// One cell of the picture: colour codes of its upper and lower pixel, 0xRRGGBB in direct
// colour or the index of one of the 256 colours.
struct Cell {
  uint32_t upper, lower;
  bool operator==(const Cell&) const = default;
};

// The cells on the terminal, and the bytes that change them: only cells that differ are
// sent, each as the glyph that needs the fewest changes of the colours in force.
class CellPainter {
 public:
  explicit CellPainter(ColourMode mode) : mode_(mode) {}

  // The terminal was cleared to its default colours with the picture at `layout`: none
  // of its cells are there, and cursor and colours are not known.
  void reset(const Layout& layout);

  // Appends to `out` what turns the terminal's cells into `next`, layout.width cells a
  // row for layout.cell_rows() rows.
  void paint(const std::vector<Cell>& next, std::string& out);

 private:
  // Writes ";2;r;g;b" or ";5;n" at `p`; returns the end.
  char* colour(char* p, uint32_t code) const;

  static constexpr uint32_t unknown = 0xFFFFFFFF;  // no colour code is this

  ColourMode mode_;
  Layout layout_;
  std::vector<Cell> shown_;
  std::vector<char> scratch_;             // room for every cell of a picture
  uint32_t fg_ = unknown, bg_ = unknown;  // the colours in force
  int row_ = -1, col_ = -1;               // the cursor, -1 when not known
};

// What the encoders that draw with character cells share: the picture's place, the
// screen scaled to `pixel_rows` rows of pixels in it, the cells and their painter.
class CellEncoder : public Encoder {
 public:
  // Appends a clear and lays the picture out anew in size.cols x size.rows cells.
  void resize(const TerminalSize& size, std::string& out) override;

 protected:
  // `pixels_per_cell` rows of pixels to a cell: 2 (half blocks) or 1.
  CellEncoder(ColourMode mode, int pixels_per_cell)
      : mode_(mode), pixels_per_cell_(pixels_per_cell), painter_(mode) {}

  ColourMode mode_;
  int pixels_per_cell_;
  Layout layout_;
  ScaledScreen scaled_;
  std::vector<Cell> cells_;
  CellPainter painter_;
};

// The half-block encoder: the whole road from the emulated screen to terminal bytes.
class HalfBlocks : public CellEncoder {
 public:
  explicit HalfBlocks(ColourMode mode) : CellEncoder(mode, 2) {}

  void draw(const machine::Screen& screen, std::string& out) override;
};

}  // namespace hosts
