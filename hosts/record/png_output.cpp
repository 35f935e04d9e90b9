// PNG: the last refresh, 8-bit indexed, all 256 DAC entries as its palette.
#include <png.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "hosts/record/outputs.h"

namespace hosts {

namespace {

using machine::Screen;

class PngOutput : public Output {
 public:
  PngOutput(OutputFile file, int scale) : file_(std::move(file)), scale_(scale) {}

  void refresh(const Screen& s) override { last_.copy(s); }

  void finish() override {
    encode();
    file_.commit();
  }

 private:
  static void write_data(png_structp png, png_bytep data, size_t length) {
    auto* self = static_cast<PngOutput*>(png_get_io_ptr(png));
    if (!self->file_.put(data, length)) png_error(png, "write failed");
  }
  // The file's own buffer is written at commit.
  static void flush_data(png_structp) {}
  // libpng's own would print its messages: the file's error, or this one, says what
  // failed, and warnings about a picture we made ourselves say nothing to a user.
  [[noreturn]] static void on_error(png_structp png, png_const_charp why) {
    static_cast<PngOutput*>(png_get_error_ptr(png))->why_ = why;
    png_longjmp(png, 1);
  }
  static void on_warning(png_structp, png_const_charp) {}

  void encode() {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, on_error, on_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
      png_destroy_write_struct(&png, nullptr);
      file_.fail(ENOMEM);
    }
    std::vector<uint8_t> row(size_t(machine::screen_width * scale_));
    if (setjmp(png_jmpbuf(png))) {
      png_destroy_write_struct(&png, &info);
      if (file_.failed()) file_.error();
      file_.fail("libpng: " + why_);
    }
    png_set_write_fn(png, this, write_data, flush_data);
    png_set_IHDR(png, info, png_uint_32(machine::screen_width * scale_),
                 png_uint_32(machine::screen_height * scale_), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    const machine::RgbPalette rgb = machine::to_rgb(last_.palette);
    png_color colours[256];
    for (int i = 0; i < 256; i++) colours[i] = {rgb[i].r, rgb[i].g, rgb[i].b};
    png_set_PLTE(png, info, colours, 256);
    png_write_info(png, info);
    for (int y = 0; y < machine::screen_height * scale_; y++) {
      scaled_line(last_.pixels.data(), y, scale_, row.data());
      png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
  }

  OutputFile file_;
  int scale_;
  machine::ScreenCopy last_{};
  std::string why_;
};

}  // namespace

std::unique_ptr<Output> make_png_output(OutputFile file, int scale) {
  return std::make_unique<PngOutput>(std::move(file), scale);
}

}  // namespace hosts
