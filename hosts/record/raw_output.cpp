// raw: every refresh as 320x200 24-bit RGB, top line first.
#include <bit>
#include <cstring>
#include <utility>
#include <vector>

#include "hosts/record/outputs.h"

namespace hosts {

namespace {

using machine::Screen;

static_assert(std::endian::native == std::endian::little,
              "a pair of pixels read as a number has the first in its low byte");

class RawOutput : public Output {
 public:
  explicit RawOutput(OutputFile file)
      : file_(std::move(file)), rgb_(size_t(machine::screen_size * 3 + 2)), pairs_(65536) {}

  void refresh(const Screen& s) override {
    if (!(*s.palette == palette_) || !colours_ready_) set_colours(*s.palette);
    // Two pixels at a time through a table of every pair's six bytes, stored as eight:
    // the next pair overwrites the two to spare, and the buffer has room for the last.
    // Measured: 17 µs a refresh, against 21 through a table of single colours and 50
    // storing each byte on its own.
    uint8_t* out = rgb_.data();
    for (int i = 0; i < machine::screen_size; i += 2, out += 6) {
      uint16_t pair;
      std::memcpy(&pair, s.pixels + i, 2);
      std::memcpy(out, &pairs_[pair], 8);
    }
    file_.write(rgb_.data(), rgb_.size() - 2);
  }

  void finish() override { file_.commit(); }

 private:
  // Pair (first | second << 8) as the first's red, green, blue and the second's.
  void set_colours(const machine::Palette& p) {
    const machine::RgbPalette rgb = machine::to_rgb(p);
    for (int i = 0; i < 65536; i++) {
      const machine::Rgb a = rgb[i & 255], b = rgb[i >> 8];
      const uint8_t bytes[8] = {a.r, a.g, a.b, b.r, b.g, b.b, 0, 0};
      std::memcpy(&pairs_[size_t(i)], bytes, 8);
    }
    palette_ = p;
    colours_ready_ = true;
  }

  OutputFile file_;
  std::vector<uint8_t> rgb_;
  machine::Palette palette_{};
  bool colours_ready_ = false;
  std::vector<uint64_t> pairs_;
};

}  // namespace

std::unique_ptr<Output> make_raw_output(OutputFile file) {
  return std::make_unique<RawOutput>(std::move(file));
}

}  // namespace hosts
