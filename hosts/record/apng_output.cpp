// APNG: every refresh, lossless, as an endless animation that a browser plays at the
// real speed (animation.h says how the frames are made). Delays are whole milliseconds.
//
// The frame count stands before the first frame: in a file it is written again at the
// end, and identical refreshes make one frame; on a pipe every refresh is a frame and
// the count is the refreshes the run is to show.
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "hosts/record/animation.h"
#include "hosts/record/outputs.h"

namespace hosts {

namespace {

// The longest delay a frame can hold, in milliseconds (a 16-bit numerator).
constexpr int64_t longest_delay_ms = 65535;

void put32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

void put16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}

// The lines of a picture as PNG data: each line as its difference from the line above
// (filter 2, "up"), which leaves the fire's rising flames mostly runs of zeros, then
// compressed. Measured on 700 refreshes: no filter makes 9.94 MB, "up" at level 7
// 6.85 MB in 0.7 s of CPU; level 9 gains 4% more for eight times the time.
bool compress_lines(const std::vector<uint8_t>& pixels, int width, std::vector<uint8_t>& out) {
  const size_t w = size_t(width), lines = pixels.size() / w;
  std::vector<uint8_t> filtered(pixels.size() + lines);
  for (size_t y = 0; y < lines; y++) {
    uint8_t* line = &filtered[y * (w + 1)];
    const uint8_t* now = &pixels[y * w];
    line[0] = 2;
    if (y == 0) {
      std::memcpy(line + 1, now, w);
      continue;
    }
    const uint8_t* above = now - w;
    for (size_t x = 0; x < w; x++) line[1 + x] = uint8_t(now[x] - above[x]);
  }
  z_stream z{};
  if (deflateInit2(&z, 7, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  out.resize(deflateBound(&z, uLong(filtered.size())));
  z.next_in = filtered.data();
  z.avail_in = uInt(filtered.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  int result = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return result == Z_STREAM_END;
}

struct ApngFrame : AnimationFrame {
  std::vector<uint8_t> data;
  bool run() override { return compress_lines(pixels, area.w, data); }
};

class ApngOutput : public AnimationOutput {
 public:
  ApngOutput(OutputFile file, int scale, int64_t refreshes)
      : AnimationOutput(std::move(file), scale, refreshes, longest_delay_ms, true),
        announced_(refreshes) {}

 private:
  // The signature and IHDR come first; acTL follows at this offset.
  static constexpr uint64_t actl_at = 8 + 12 + 13;

  static void actl(uint8_t (&body)[8], int64_t frames) {
    put32(body, uint32_t(frames));
    put32(body + 4, 0);  // plays: forever
  }

  void chunk(const char* type, const uint8_t* data, size_t size, const uint8_t* prefix = nullptr,
             size_t prefix_size = 0) {
    uint8_t head[8];
    put32(head, uint32_t(prefix_size + size));
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(0, head + 4, 4);
    if (prefix_size) crc = crc32(crc, prefix, uInt(prefix_size));
    if (size) crc = crc32_z(crc, data, size);
    uint8_t tail[4];
    put32(tail, uint32_t(crc));
    file_.write(head, sizeof head);
    if (prefix_size) file_.write(prefix, prefix_size);
    if (size) file_.write(data, size);
    file_.write(tail, sizeof tail);
  }

  void begin() override {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    file_.write(signature, sizeof signature);
    uint8_t ihdr[13] = {};
    put32(ihdr, uint32_t(width()));
    put32(ihdr + 4, uint32_t(height()));
    ihdr[8] = 8;  // bits a pixel
    ihdr[9] = 3;  // indexed colour
    chunk("IHDR", ihdr, sizeof ihdr);
    uint8_t body[8];
    actl(body, announced_);
    chunk("acTL", body, sizeof body);
    std::vector<uint8_t> plte;
    for (const machine::Rgb& c : colours_) plte.insert(plte.end(), {c.r, c.g, c.b});
    chunk("PLTE", plte.data(), plte.size());
    if (transparent_) {
      const uint8_t alpha[1] = {0};
      chunk("tRNS", alpha, sizeof alpha);
    }
  }

  std::unique_ptr<AnimationFrame> new_frame() override { return std::make_unique<ApngFrame>(); }

  void write_frame(AnimationFrame& frame) override {
    auto& f = static_cast<ApngFrame&>(frame);
    uint8_t fctl[26];
    put32(fctl, sequence_++);
    put32(fctl + 4, uint32_t(f.area.w));
    put32(fctl + 8, uint32_t(f.area.h));
    put32(fctl + 12, uint32_t(f.area.x));
    put32(fctl + 16, uint32_t(f.area.y));
    put16(fctl + 20, uint32_t(f.duration_ms()));
    put16(fctl + 22, 1000);
    fctl[24] = 0;               // dispose: leave it
    fctl[25] = f.over ? 1 : 0;  // blend: over, or source
    chunk("fcTL", fctl, sizeof fctl);
    if (first_) {
      chunk("IDAT", f.data.data(), f.data.size());
      first_ = false;
    } else {
      uint8_t sequence[4];
      put32(sequence, sequence_++);
      chunk("fdAT", f.data.data(), f.data.size(), sequence, sizeof sequence);
    }
  }

  void end(int64_t frames) override {
    chunk("IEND", nullptr, 0);
    // On a pipe the count stays: a run stopped early holds fewer frames than it says,
    // and players show those there are.
    if (frames == announced_ || !file_.can_rewrite()) return;
    uint8_t body[8];
    actl(body, frames);
    uint8_t bytes[20];
    put32(bytes, sizeof body);
    std::memcpy(bytes + 4, "acTL", 4);
    std::memcpy(bytes + 8, body, sizeof body);
    put32(bytes + 16, uint32_t(crc32(0, bytes + 4, 4 + sizeof body)));
    file_.rewrite(actl_at, bytes, sizeof bytes);
  }

  int64_t announced_;
  bool first_ = true;
  uint32_t sequence_ = 0;
};

}  // namespace

int64_t refresh_start_ms(int64_t k) {
  // A refresh lasts 800 * 449 / 25.175 MHz = 14368/1007 ms.
  return (2 * k * 14368 + 1007) / 2014;
}

std::unique_ptr<Output> make_apng_output(OutputFile file, int scale, int64_t refreshes) {
  return std::make_unique<ApngOutput>(std::move(file), scale, refreshes);
}

}  // namespace hosts
