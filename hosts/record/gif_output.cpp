// GIF: the refreshes as an endless animation at 50 pictures a second.
//
// The colour table holds only the colours the DAC has, so that the fire's 52 take
// 6-bit codes. Each picture is the rectangle that changed since the one before, drawn
// over it (and left for the next), with the pixels that did not change transparent
// where that makes it smaller; a picture that shows what the one before showed
// lengthens that one. Measured on 700 refreshes: whole pictures in 256 colours made
// 10.63 MB, of which gifsicle -O3 took 5.3%; these make 10.07 MB, and it takes nothing.
#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <numeric>
#include <utility>
#include <vector>

#include "hosts/record/changes.h"
#include "hosts/record/encoder_pool.h"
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

// A colour table for giflib: `colours` in a table of the next power of two, 2 to 256.
ColorMapObject* colour_map(const std::vector<machine::Rgb>& colours) {
  int size = 2;
  while (size < int(colours.size())) size *= 2;
  GifColorType table[256] = {};
  for (size_t i = 0; i < colours.size(); i++) table[i] = {colours[i].r, colours[i].g, colours[i].b};
  return GifMakeMapObject(size, table);
}

// A DAC's colours, shared by the pictures that show it.
struct Colours {
  explicit Colours(const Palette& p) : dac(p), list(p) {}
  Palette dac;
  ColourList list;
};

// One GIF picture on its way to the file: the rectangle that changed since the picture
// before, in the indices of its colour table, then its encoded image section.
struct GifPicture : EncoderPool::Job {
  int width = 0, height = 0;  // the file's
  Rect area;
  std::vector<uint8_t> pixels;  // the area's indices, line by line
  std::vector<uint8_t> keyed;   // the same with unchanged pixels transparent; or none
  std::shared_ptr<const Colours> colours, screen_colours;  // its own and the file's
  bool local = false;  // its own colour table: a DAC other than the first picture's
  int delay_cs = 0;
  bool transparent = false;        // the keyed image was the smaller
  std::vector<GifByteType> image;  // image descriptor, local table, LZW data

  // The image section as giflib writes it into a file whose screen has the first
  // picture's colour table: LZW starts afresh in every image, so its bytes depend on
  // nothing else, and the file takes them in order.
  bool run() override {
    if (!encode(pixels, image)) return false;
    if (keyed.empty()) return true;
    std::vector<GifByteType> other;
    if (!encode(keyed, other)) return false;
    if (other.size() < image.size()) {
      image.swap(other);
      transparent = true;
    }
    return true;
  }

  static int to_memory(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<std::vector<GifByteType>*>(gif->UserData);
    try {
      out->insert(out->end(), data, data + length);
    } catch (const std::bad_alloc&) {
      return 0;
    }
    return length;
  }

  bool encode(const std::vector<uint8_t>& indices, std::vector<GifByteType>& out) const {
    int error = 0;
    GifFileType* gif = EGifOpen(&out, to_memory, &error);
    if (!gif) return false;
    ColorMapObject* map = colour_map(screen_colours->list.colours);
    ColorMapObject* own = local ? colour_map(colours->list.colours) : nullptr;
    bool ok =
        map && (own || !local) && EGifPutScreenDesc(gif, width, height, 8, 0, map) != GIF_ERROR;
    out.clear();  // the header: the file has its own
    ok = ok && EGifPutImageDesc(gif, area.x, area.y, area.w, area.h, false, own) != GIF_ERROR;
    for (int y = 0; ok && y < area.h; y++) {
      auto* line = const_cast<GifPixelType*>(&indices[size_t(y) * size_t(area.w)]);
      ok = EGifPutLine(gif, line, area.w) != GIF_ERROR;
    }
    GifFreeMapObject(map);
    GifFreeMapObject(own);
    // Closing writes the trailer, which is the file's too.
    size_t image_size = out.size();
    EGifCloseFile(gif, nullptr);
    out.resize(image_size);
    return ok;
  }
};

class GifOutput : public Output {
 public:
  GifOutput(OutputFile file, int scale) : file_(std::move(file)), scale_(scale), pictures_(pool_) {
    int error = 0;
    gif_ = EGifOpen(this, write_data, &error);
    if (!gif_) file_.fail(ENOMEM);
  }

  ~GifOutput() override {
    if (gif_) EGifCloseFile(gif_, nullptr);
  }

  void refresh(const Screen& s) override {
    refreshes_++;
    if (refreshes_ != gif_picture_refresh(count_)) return;
    count_++;
    if (count_ == 1) start(*s.palette);
    if (!(*s.palette == current_->dac)) {
      current_ = *s.palette == first_->dac ? first_ : std::make_shared<Colours>(*s.palette);
    }
    // Pictures in the same colours: only what changed, over the one before.
    const bool over = pending_ && pending_->colours == current_;
    Rect changed{0, 0, machine::screen_width, machine::screen_height};
    if (over) {
      changed = changed_area(shown_.pixels.data(), s.pixels, machine::screen_width,
                             machine::screen_height);
      if (changed.empty()) {
        // The same picture again: the one before stays up longer.
        pending_->delay_cs += 2;
        return;
      }
    }
    auto p = std::make_unique<GifPicture>();
    p->width = machine::screen_width * scale_;
    p->height = machine::screen_height * scale_;
    p->area = changed.scaled(scale_);
    p->colours = current_;
    p->screen_colours = first_;
    p->local = current_ != first_;
    p->delay_cs = 2;
    std::array<uint8_t, machine::screen_size> now;
    for (size_t i = 0; i < now.size(); i++) now[i] = current_->list.index[s.pixels[i]];
    const size_t size = size_t(p->area.w) * size_t(p->area.h);
    p->pixels.resize(size);
    copy_area(now.data(), machine::screen_width, scale_, p->area, p->pixels.data());
    if (over && current_->list.transparent) {
      std::vector<uint8_t> before(size);
      copy_area(shown_indices_.data(), machine::screen_width, scale_, p->area, before.data());
      p->keyed = p->pixels;
      for (size_t i = 0; i < size; i++) {
        if (p->keyed[i] == before[i]) p->keyed[i] = 0;
      }
    }
    shown_.copy(s);
    shown_indices_ = now;
    // The picture before is complete; this one may still be lengthened. The newest
    // handed over stays unwritten too: the end of the recording may lengthen it.
    if (pending_)
      pictures_.submit(
          std::move(pending_), [this](GifPicture& q) { write(q); }, true);
    pending_ = std::move(p);
  }

  void finish() override {
    // The last picture stays up until the recording's end. Where that would leave it
    // less than the 2 hundredths browsers keep to, the picture before it takes the rest,
    // so the animation lasts as long as the refreshes did.
    int64_t rest = refreshes_centiseconds(refreshes_) - 2 * (count_ - 1);
    pending_->delay_cs += int(rest - 2);
    if (pending_->delay_cs < 2 && !pictures_.empty()) {
      pictures_.newest().delay_cs += pending_->delay_cs;
    } else {
      pending_->delay_cs = std::max(2, pending_->delay_cs);
      pictures_.submit(
          std::move(pending_), [this](GifPicture& q) { write(q); }, true);
    }
    pictures_.write_all([this](GifPicture& q) { write(q); });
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

  // The screen with the first picture's colours as the global table, looping forever.
  void start(const machine::Palette& dac) {
    first_ = std::make_shared<Colours>(dac);
    current_ = first_;
    ColorMapObject* map = colour_map(first_->list.colours);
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
  }

  void write(const GifPicture& p) {
    if (p.failed) file_.fail(ENOMEM);
    // Each picture is left in place for the next to draw over.
    const GifByteType control[4] = {GifByteType(1 << 2 | (p.transparent ? 1 : 0)),
                                    GifByteType(p.delay_cs & 0xFF), GifByteType(p.delay_cs >> 8),
                                    0};
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_ERROR) failed();
    file_.write(p.image.data(), p.image.size());
  }

  OutputFile file_;
  int scale_;
  GifFileType* gif_ = nullptr;
  EncoderPool pool_;
  InOrder<GifPicture> pictures_;
  std::unique_ptr<GifPicture> pending_;  // the newest, not yet handed over
  std::shared_ptr<const Colours> first_, current_;
  machine::ScreenCopy shown_{};  // the newest picture's refresh
  std::array<uint8_t, machine::screen_size> shown_indices_{};
  int64_t refreshes_ = 0;
  int64_t count_ = 0;  // pictures begun, merged ones included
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
