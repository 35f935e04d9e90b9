// raw: every refresh as 320x200 24-bit RGB, top line first.
#include <utility>
#include <vector>

#include "hosts/record/outputs.h"

namespace hosts {

namespace {

using machine::Screen;

class RawOutput : public Output {
 public:
  explicit RawOutput(OutputFile file)
      : file_(std::move(file)), rgb_(size_t(machine::screen_size * 3)) {}

  void refresh(const Screen& s) override {
    const machine::RgbPalette colour = machine::to_rgb(*s.palette);
    uint8_t* out = rgb_.data();
    for (int i = 0; i < machine::screen_size; i++, out += 3) {
      const machine::Rgb c = colour[s.pixels[i]];
      out[0] = c.r;
      out[1] = c.g;
      out[2] = c.b;
    }
    file_.write(rgb_.data(), rgb_.size());
  }

  void finish() override { file_.commit(); }

 private:
  OutputFile file_;
  std::vector<uint8_t> rgb_;
};

}  // namespace

std::unique_ptr<Output> make_raw_output(OutputFile file) {
  return std::make_unique<RawOutput>(std::move(file));
}

}  // namespace hosts
