#include "app/outputs.h"

#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstring>

namespace app {

namespace {

using display::level_to_8bit;
using display::Palette;
using display::Screen;

constexpr int width = 320;
constexpr int height = 200;

// One refresh lasts 800 * 449 / 25.175 MHz = 7184/5035 hundredths of a second.
constexpr int64_t refresh_cs_num = 7184;
constexpr int64_t refresh_cs_den = 5035;

// A picture kept for later: its palette indices and the DAC that coloured them.
struct Picture {
  std::array<uint8_t, width * height> pixels;
  Palette palette;

  void take(const Screen& s) {
    std::memcpy(pixels.data(), s.pixels, pixels.size());
    palette = *s.palette;
  }
};

// Line `y` of the picture enlarged `scale` times, into `out` (320 * scale bytes).
void scaled_line(const uint8_t* pixels, int y, int scale, uint8_t* out) {
  const uint8_t* src = pixels + (y / scale) * width;
  for (int x = 0; x < width; x++) std::memset(out + x * scale, src[x], size_t(scale));
}

class PngOutput : public Output {
 public:
  PngOutput(const std::string& path, int scale) : file_(path), scale_(scale) {}

  void refresh(const Screen& s) override { last_.take(s); }

  void finish() override {
    encode();
    file_.commit();
  }

 private:
  static void write_data(png_structp png, png_bytep data, size_t length) {
    auto* self = static_cast<PngOutput*>(png_get_io_ptr(png));
    if (std::fwrite(data, 1, length, self->file_.stream()) != length) {
      self->errno_ = errno;
      png_error(png, "write failed");
    }
  }
  static void flush_data(png_structp png) {
    auto* self = static_cast<PngOutput*>(png_get_io_ptr(png));
    if (std::fflush(self->file_.stream()) != 0) {
      self->errno_ = errno;
      png_error(png, "write failed");
    }
  }

  void encode() {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
      png_destroy_write_struct(&png, nullptr);
      file_.fail(ENOMEM);
    }
    std::vector<uint8_t> row(size_t(width * scale_));
    if (setjmp(png_jmpbuf(png))) {
      png_destroy_write_struct(&png, &info);
      file_.fail(errno_ ? errno_ : EIO);
    }
    png_set_write_fn(png, this, write_data, flush_data);
    png_set_IHDR(png, info, png_uint_32(width * scale_), png_uint_32(height * scale_), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color colours[256];
    for (int i = 0; i < 256; i++) {
      colours[i] = {level_to_8bit(last_.palette[i][0]), level_to_8bit(last_.palette[i][1]),
                    level_to_8bit(last_.palette[i][2])};
    }
    png_set_PLTE(png, info, colours, 256);
    png_write_info(png, info);
    for (int y = 0; y < height * scale_; y++) {
      scaled_line(last_.pixels.data(), y, scale_, row.data());
      png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
  }

  OutputFile file_;
  int scale_;
  Picture last_{};
  int errno_ = 0;
};

class GifOutput : public Output {
 public:
  GifOutput(const std::string& path, int scale) : file_(path), scale_(scale) {
    int error = 0;
    gif_ = EGifOpen(this, write_data, &error);
    if (!gif_) file_.fail(ENOMEM);
    line_.resize(size_t(width * scale_));
  }

  ~GifOutput() override {
    if (gif_) EGifCloseFile(gif_, nullptr);
  }

  void refresh(const Screen& s) override {
    refreshes_++;
    if (refreshes_ != gif_picture_refresh(pictures_)) return;
    if (pictures_ > 0) put_picture(2);
    pending_.take(s);
    pictures_++;
  }

  void finish() override {
    // The last picture stays up until the recording's end, and at least 2 hundredths.
    int64_t end = refreshes_centiseconds(refreshes_);
    put_picture(int(std::max<int64_t>(2, end - 2 * (pictures_ - 1))));
    GifFileType* gif = gif_;
    gif_ = nullptr;
    if (EGifCloseFile(gif, nullptr) == GIF_ERROR) failed();
    file_.commit();
  }

 private:
  static int write_data(GifFileType* gif, const GifByteType* data, int length) {
    auto* self = static_cast<GifOutput*>(gif->UserData);
    size_t n = std::fwrite(data, 1, size_t(length), self->file_.stream());
    if (n != size_t(length)) self->errno_ = errno;
    return int(n);
  }

  [[noreturn]] void failed() { file_.fail(errno_ ? errno_ : EIO); }

  static ColorMapObject* colour_map(const Palette& p) {
    GifColorType colours[256];
    for (int i = 0; i < 256; i++) {
      colours[i] = {level_to_8bit(p[i][0]), level_to_8bit(p[i][1]), level_to_8bit(p[i][2])};
    }
    return GifMakeMapObject(256, colours);
  }

  void put_picture(int delay_cs) {
    const int w = width * scale_, h = height * scale_;
    if (!started_) {
      // The first picture's palette is the global one; a later change of the DAC gets
      // a local table on the pictures that show it.
      global_ = pending_.palette;
      ColorMapObject* map = colour_map(global_);
      EGifSetGifVersion(gif_, true);
      int ok = EGifPutScreenDesc(gif_, w, h, 8, 0, map);
      GifFreeMapObject(map);
      if (ok == GIF_ERROR) failed();
      static const GifByteType app_id[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E',
                                           '2', '.', '0'};
      static const GifByteType loop_forever[] = {1, 0, 0};
      if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
          EGifPutExtensionBlock(gif_, sizeof app_id, app_id) == GIF_ERROR ||
          EGifPutExtensionBlock(gif_, sizeof loop_forever, loop_forever) == GIF_ERROR ||
          EGifPutExtensionTrailer(gif_) == GIF_ERROR) {
        failed();
      }
      started_ = true;
    }
    const GifByteType control[4] = {0, GifByteType(delay_cs & 0xFF),
                                    GifByteType(delay_cs >> 8), 0};
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_ERROR) failed();
    ColorMapObject* local = pending_.palette == global_ ? nullptr : colour_map(pending_.palette);
    int ok = EGifPutImageDesc(gif_, 0, 0, w, h, false, local);
    if (local) GifFreeMapObject(local);
    if (ok == GIF_ERROR) failed();
    for (int y = 0; y < h; y++) {
      scaled_line(pending_.pixels.data(), y, scale_, line_.data());
      if (EGifPutLine(gif_, line_.data(), w) == GIF_ERROR) failed();
    }
  }

  OutputFile file_;
  int scale_;
  GifFileType* gif_ = nullptr;
  std::vector<GifByteType> line_;
  Picture pending_{};
  Palette global_{};
  bool started_ = false;
  int64_t refreshes_ = 0;
  int64_t pictures_ = 0;
  int errno_ = 0;
};

class RawOutput : public Output {
 public:
  explicit RawOutput(const std::string& path) : file_(path), rgb_(size_t(width * height * 3)) {}

  void refresh(const Screen& s) override {
    std::array<std::array<uint8_t, 3>, 256> colour;
    for (int i = 0; i < 256; i++) {
      for (int c = 0; c < 3; c++) colour[i][c] = level_to_8bit((*s.palette)[i][c]);
    }
    uint8_t* out = rgb_.data();
    for (int i = 0; i < width * height; i++, out += 3) {
      std::memcpy(out, colour[s.pixels[i]].data(), 3);
    }
    file_.write(rgb_.data(), rgb_.size());
  }

  void finish() override { file_.commit(); }

 private:
  OutputFile file_;
  std::vector<uint8_t> rgb_;
};

}  // namespace

int64_t gif_picture_refresh(int64_t n) { return 2 * n * refresh_cs_den / refresh_cs_num + 1; }

int64_t refreshes_centiseconds(int64_t refreshes) {
  return (2 * refreshes * refresh_cs_num + refresh_cs_den) / (2 * refresh_cs_den);
}

std::unique_ptr<Output> make_png_output(const std::string& path, int scale) {
  return std::make_unique<PngOutput>(path, scale);
}

std::unique_ptr<Output> make_gif_output(const std::string& path, int scale) {
  return std::make_unique<GifOutput>(path, scale);
}

std::unique_ptr<Output> make_raw_output(const std::string& path) {
  return std::make_unique<RawOutput>(path);
}

}  // namespace app
