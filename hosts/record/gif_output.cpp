// GIF: the refreshes as an endless animation at 50 pictures a second.
#include <gif_lib.h>
#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <mutex>
#include <numeric>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "hosts/record/outputs.h"

namespace hosts {

namespace {

using machine::Palette;
using machine::Screen;

// One refresh lasts dots_per_refresh / dot_clock_hz seconds: 800 * 449 / 25.175 MHz,
// 7184/5035 hundredths of a second.
constexpr int64_t refresh_gcd = std::gcd(machine::dots_per_refresh * 100, machine::dot_clock_hz);
constexpr int64_t refresh_cs_num = machine::dots_per_refresh * 100 / refresh_gcd;
constexpr int64_t refresh_cs_den = machine::dot_clock_hz / refresh_gcd;
static_assert(refresh_cs_num == 7184 && refresh_cs_den == 5035);

// Colour table of 256 entries for giflib, from 6-bit DAC levels.
ColorMapObject* colour_map(const Palette& p) {
  const machine::RgbPalette rgb = machine::to_rgb(p);
  GifColorType colours[256];
  for (int i = 0; i < 256; i++) colours[i] = {rgb[i].r, rgb[i].g, rgb[i].b};
  return GifMakeMapObject(256, colours);
}

// One GIF picture on its way to the file: its refresh, then its encoded image section.
struct GifPicture {
  machine::ScreenCopy picture;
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
    // Signals are for the main thread, which holds them off while it puts a file in
    // place: the workers start with every signal blocked and keep it so.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    try {
      for (unsigned i = 0; i < n; i++) threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      pthread_sigmask(SIG_SETMASK, &before, nullptr);
      stop();
      throw;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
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
  GifOutput(OutputFile file, int scale) : file_(std::move(file)), scale_(scale) {
    try {
      encoders_ = std::make_unique<GifEncoders>(machine::screen_width * scale_,
                                                machine::screen_height * scale_, scale_);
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
    pending_->picture.copy(s);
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
    return self->file_.put(data, size_t(length)) ? length : 0;
  }

  [[noreturn]] void failed() { file_.error(); }

  // Hands the pending picture to the encoders with its delay, and writes what they have
  // finished, in order, keeping no more than a few pictures per worker waiting.
  void put_picture(int delay_cs) {
    if (!started_) {
      // The first picture's palette is the global one; a later change of the DAC gets
      // a local table on the pictures that show it.
      global_ = pending_->picture.palette;
      ColorMapObject* map = colour_map(global_);
      EGifSetGifVersion(gif_, true);
      int ok = EGifPutScreenDesc(gif_, machine::screen_width * scale_,
                                 machine::screen_height * scale_, 8, 0, map);
      GifFreeMapObject(map);
      if (ok == GIF_ERROR) failed();
      static const GifByteType app_id[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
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
    const GifByteType control[4] = {0, GifByteType(p.delay_cs & 0xFF), GifByteType(p.delay_cs >> 8),
                                    0};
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
};

}  // namespace

int64_t gif_picture_refresh(int64_t n) { return 2 * n * refresh_cs_den / refresh_cs_num + 1; }

int64_t refreshes_centiseconds(int64_t refreshes) {
  return (2 * refreshes * refresh_cs_num + refresh_cs_den) / (2 * refresh_cs_den);
}

std::unique_ptr<Output> make_gif_output(OutputFile file, int scale) {
  return std::make_unique<GifOutput>(std::move(file), scale);
}

}  // namespace hosts
