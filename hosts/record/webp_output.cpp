// WebP: every refresh, lossless, as an endless animation that a browser plays at the
// real speed (animation.h says how the frames are made), each frame's duration in whole
// milliseconds.
//
// libwebp's animation encoder makes one frame after another on one thread (8 s for 700
// refreshes at its defaults); here each frame's rectangle is encoded by libwebp on the
// workers and the frames are put in the file's chunks as they come. The file's size
// stands at its start: in a file it is written again at the end; for a pipe the whole
// animation is held in memory until the end.
#include <webp/encode.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "hosts/record/animation.h"
#include "hosts/record/outputs.h"

namespace hosts {

namespace {

// The longest duration a frame can hold, in milliseconds (24 bits).
constexpr int64_t longest_duration_ms = (1 << 24) - 1;

void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

void put24(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 3; i++) p[i] = uint8_t(v >> (8 * i));
}

// A frame's rectangle as a lossless WebP image: the VP8L chunk of the file libwebp
// writes. Measured on 700 refreshes (CPU time): libwebp's defaults (method 4, effort 75)
// make 8.69 MB in 11.5 s; method 2 at effort 25 9.10 MB in 5.1 s; effort 10 10.3 MB in
// 3.4 s; method 6 at effort 100 6.0 MB in 15 minutes. The method matters little here,
// the effort much.
struct WebpFrame : AnimationFrame {
  std::vector<uint8_t> data;  // the image's chunks, without the RIFF header

  bool run() override {
    WebPConfig config;
    if (!WebPConfigInit(&config)) return false;
    config.lossless = 1;
    config.method = 2;
    config.quality = 25;
    config.exact = 1;  // a transparent pixel's colour stays as given
    WebPPicture picture;
    if (!WebPPictureInit(&picture)) return false;
    picture.use_argb = 1;
    picture.width = area.w;
    picture.height = area.h;
    if (!WebPPictureAlloc(&picture)) return false;
    uint32_t argb[256];
    for (size_t i = 0; i < colours->size(); i++) {
      const machine::Rgb& c = (*colours)[i];
      argb[i] = 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
    }
    if (over) argb[0] = 0;
    for (int y = 0; y < area.h; y++) {
      const uint8_t* line = &pixels[size_t(y) * size_t(area.w)];
      uint32_t* out = picture.argb + y * picture.argb_stride;
      for (int x = 0; x < area.w; x++) out[x] = argb[line[x]];
    }
    WebPMemoryWriter memory;
    WebPMemoryWriterInit(&memory);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &memory;
    bool ok = WebPEncode(&config, &picture) && memory.size > 12;
    WebPPictureFree(&picture);
    if (ok) data.assign(memory.mem + 12, memory.mem + memory.size);
    WebPMemoryWriterClear(&memory);
    return ok;
  }
};

class WebpOutput : public AnimationOutput {
 public:
  WebpOutput(OutputFile file, int scale, int64_t refreshes)
      : AnimationOutput(std::move(file), scale, refreshes, longest_duration_ms, false),
        in_memory_(!file_.can_rewrite()) {}

 private:
  void put(const void* data, size_t size) {
    size_ += size;
    if (in_memory_) {
      const auto* bytes = static_cast<const uint8_t*>(data);
      held_.insert(held_.end(), bytes, bytes + size);
    } else {
      file_.write(data, size);
    }
  }

  void chunk_head(const char* type, size_t size) {
    uint8_t head[8];
    std::memcpy(head, type, 4);
    put32(head + 4, uint32_t(size));
    put(head, sizeof head);
  }

  void begin() override {
    uint8_t riff[12] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'};
    put(riff, sizeof riff);
    uint8_t vp8x[10] = {};
    vp8x[0] = 0x02 | 0x10;  // an animation, with transparency
    put24(vp8x + 4, uint32_t(width() - 1));
    put24(vp8x + 7, uint32_t(height() - 1));
    chunk_head("VP8X", sizeof vp8x);
    put(vp8x, sizeof vp8x);
    uint8_t anim[6] = {};  // background transparent black, looping forever
    chunk_head("ANIM", sizeof anim);
    put(anim, sizeof anim);
  }

  std::unique_ptr<AnimationFrame> new_frame() override { return std::make_unique<WebpFrame>(); }

  // A frame's place must be even.
  Rect placed(const Rect& a) const override {
    Rect p = a;
    p.w += p.x & 1;
    p.h += p.y & 1;
    p.x &= ~1;
    p.y &= ~1;
    return p;
  }

  void write_frame(AnimationFrame& frame) override {
    auto& f = static_cast<WebpFrame&>(frame);
    uint8_t anmf[16];
    put24(anmf, uint32_t(f.area.x / 2));
    put24(anmf + 3, uint32_t(f.area.y / 2));
    put24(anmf + 6, uint32_t(f.area.w - 1));
    put24(anmf + 9, uint32_t(f.area.h - 1));
    put24(anmf + 12, uint32_t(f.duration_ms()));
    anmf[15] = f.over ? 0 : 0x02;  // blended over the frame before, or not; never disposed
    chunk_head("ANMF", sizeof anmf + f.data.size());
    put(anmf, sizeof anmf);
    put(f.data.data(), f.data.size());
  }

  void end(int64_t) override {
    uint8_t riff_size[4];
    if (size_ - 8 > UINT32_MAX) file_.fail(EFBIG);
    put32(riff_size, uint32_t(size_ - 8));
    if (in_memory_) {
      std::memcpy(held_.data() + 4, riff_size, 4);
      file_.write(held_.data(), held_.size());
    } else {
      file_.rewrite(4, riff_size, 4);
    }
  }

  bool in_memory_;
  std::vector<uint8_t> held_;
  uint64_t size_ = 0;  // bytes of the file so far
};

}  // namespace

std::unique_ptr<Output> make_webp_output(OutputFile file, int scale, int64_t refreshes) {
  return std::make_unique<WebpOutput>(std::move(file), scale, refreshes);
}

}  // namespace hosts
