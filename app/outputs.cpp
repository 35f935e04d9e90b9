#include "app/outputs.h"

#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <csetjmp>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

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
  if (scale == 1) {
    std::memcpy(out, src, width);
    return;
  }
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

// Colour table of 256 entries for giflib, from 6-bit DAC levels.
ColorMapObject* colour_map(const Palette& p) {
  GifColorType colours[256];
  for (int i = 0; i < 256; i++) {
    colours[i] = {level_to_8bit(p[i][0]), level_to_8bit(p[i][1]), level_to_8bit(p[i][2])};
  }
  return GifMakeMapObject(256, colours);
}

// One GIF picture on its way to the file: its refresh, then its encoded image section.
struct GifPicture {
  Picture picture;
  bool local_map = false;  // a DAC other than the first picture's: a local colour table
  int delay_cs = 0;
  std::vector<GifByteType> image;  // image descriptor, local table, LZW data
  bool done = false;
  bool failed = false;
};

// GIF image sections made on worker threads, beside the simulation. Each worker has a
// giflib writer of its own into memory, set up with a screen of the file's size and a
// table of 256 entries as the file has: the bytes of an image section depend on nothing
// else (LZW starts afresh in every image), so they come out exactly as the file's own
// writer would make them, and the file takes them in order.
class GifEncoders {
 public:
  GifEncoders(int w, int h, int scale) : width_(w), height_(h), scale_(scale) {
    unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    try {
      for (unsigned i = 0; i < n; i++) threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      stop();
      throw;
    }
  }

  ~GifEncoders() { stop(); }

  size_t threads() const { return threads_.size(); }

  void submit(GifPicture* p) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(p);
    }
    more_.notify_one();
  }

  bool done(const GifPicture& p) {
    std::lock_guard lock(mutex_);
    return p.done;
  }

  void wait(const GifPicture& p) {
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [&] { return p.done; });
  }

 private:
  static int to_memory(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<std::vector<GifByteType>*>(gif->UserData);
    try {
      out->insert(out->end(), data, data + length);
    } catch (const std::bad_alloc&) {
      return 0;
    }
    return length;
  }

  // Lets the workers finish what is queued and waits for them.
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    more_.notify_all();
    for (auto& t : threads_) t.join();
  }

  void work() {
    std::vector<GifByteType> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, to_memory, &error);
    std::vector<GifByteType> line(static_cast<size_t>(width_));
    if (gif) {
      ColorMapObject* map = colour_map(Palette{});
      if (!map || EGifPutScreenDesc(gif, width_, height_, 8, 0, map) == GIF_ERROR) {
        EGifCloseFile(gif, nullptr);
        gif = nullptr;
      }
      GifFreeMapObject(map);
    }
    for (;;) {
      GifPicture* p;
      {
        std::unique_lock lock(mutex_);
        more_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) break;
        p = queue_.front();
        queue_.pop_front();
      }
      out.clear();
      bool ok = gif && encode(gif, *p, line);
      {
        std::lock_guard lock(mutex_);
        p->image.swap(out);
        p->failed = !ok;
        p->done = true;
      }
      finished_.notify_all();
    }
    if (gif) EGifCloseFile(gif, nullptr);
  }

  bool encode(GifFileType* gif, GifPicture& p, std::vector<GifByteType>& line) const {
    ColorMapObject* local = p.local_map ? colour_map(p.picture.palette) : nullptr;
    if (p.local_map && !local) return false;
    int ok = EGifPutImageDesc(gif, 0, 0, width_, height_, false, local);
    if (local) GifFreeMapObject(local);
    if (ok == GIF_ERROR) return false;
    for (int y = 0; y < height_; y++) {
      scaled_line(p.picture.pixels.data(), y, scale_, line.data());
      if (EGifPutLine(gif, line.data(), width_) == GIF_ERROR) return false;
    }
    return true;
  }

  const int width_, height_, scale_;
  std::mutex mutex_;
  std::condition_variable more_, finished_;
  std::deque<GifPicture*> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

class GifOutput : public Output {
 public:
  GifOutput(const std::string& path, int scale) : file_(path), scale_(scale) {
    try {
      encoders_ = std::make_unique<GifEncoders>(width * scale_, height * scale_, scale_);
    } catch (const std::system_error& e) {
      file_.fail(e.code().value());
    }
    int error = 0;
    gif_ = EGifOpen(this, write_data, &error);
    if (!gif_) file_.fail(ENOMEM);
  }

  ~GifOutput() override {
    encoders_.reset();  // no worker may touch a picture once it is gone
    if (gif_) EGifCloseFile(gif_, nullptr);
  }

  void refresh(const Screen& s) override {
    refreshes_++;
    if (refreshes_ != gif_picture_refresh(pictures_)) return;
    if (pictures_ > 0) put_picture(2);
    pending_ = std::make_unique<GifPicture>();
    pending_->picture.take(s);
    pictures_++;
  }

  void finish() override {
    // The last picture stays up until the recording's end. Where that would leave it
    // less than the 2 hundredths browsers keep to, the picture before it takes the rest,
    // so the animation lasts as long as the refreshes did.
    int64_t rest = refreshes_centiseconds(refreshes_) - 2 * (pictures_ - 1);
    if (rest >= 2 || pictures_ == 1) {
      put_picture(int(std::max<int64_t>(2, rest)));
    } else {
      in_flight_.back()->delay_cs += int(rest);
    }
    while (!in_flight_.empty()) write_oldest();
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

  // Hands the pending picture to the encoders with its delay, and writes what they have
  // finished, in order, keeping no more than a few pictures per worker waiting.
  void put_picture(int delay_cs) {
    if (!started_) {
      // The first picture's palette is the global one; a later change of the DAC gets
      // a local table on the pictures that show it.
      global_ = pending_->picture.palette;
      ColorMapObject* map = colour_map(global_);
      EGifSetGifVersion(gif_, true);
      int ok = EGifPutScreenDesc(gif_, width * scale_, height * scale_, 8, 0, map);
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
    pending_->local_map = !(pending_->picture.palette == global_);
    pending_->delay_cs = delay_cs;
    encoders_->submit(pending_.get());
    in_flight_.push_back(std::move(pending_));
    // The newest stays unwritten: the end of the recording may lengthen its delay.
    while (in_flight_.size() > 1 &&
           (encoders_->done(*in_flight_.front()) || in_flight_.size() > 4 * encoders_->threads())) {
      write_oldest();
    }
  }

  void write_oldest() {
    const GifPicture& p = *in_flight_.front();
    encoders_->wait(p);
    if (p.failed) file_.fail(ENOMEM);
    const GifByteType control[4] = {0, GifByteType(p.delay_cs & 0xFF),
                                    GifByteType(p.delay_cs >> 8), 0};
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_ERROR) failed();
    file_.write(p.image.data(), p.image.size());
    in_flight_.pop_front();
  }

  OutputFile file_;
  int scale_;
  GifFileType* gif_ = nullptr;
  std::unique_ptr<GifPicture> pending_ = std::make_unique<GifPicture>();
  std::deque<std::unique_ptr<GifPicture>> in_flight_;  // in file order
  std::unique_ptr<GifEncoders> encoders_;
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
