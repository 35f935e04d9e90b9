// The terminal's encoders, one refresh of the fire each: sixel (ours, and the general
// library libsixel given the same indexed picture at the same size), kitty graphics
// (compressed, and through shared memory), half blocks. Before the sixel runs, both
// encoders' images are decoded by libsixel and compared: "exact" is 1 when they show
// the same pixels.
#include <benchmark/benchmark.h>
#include <sixel/sixel.h>
#include <sys/mman.h>

#include <array>
#include <string>
#include <vector>

#include "hosts/record/record.h"
#include "hosts/shared/sixel.h"
#include "hosts/terminal/half_blocks.h"
#include "hosts/terminal/kitty.h"
#include "machine/machine.h"
#include "program/torvex.h"

namespace {

// Two screens of the fire one refresh apart, at frame 700 (10 s in), with its palette.
struct Frames {
  // Each holds 320 * 200 = 64000 palette indices, copied because the machine that drew them is
  // gone once fire() has its result.
  std::array<std::vector<uint8_t>, 2> pixels;
  machine::Palette palette;
  // Even i gives the first picture and odd i the second, so a loop can count up freely. The Screen
  // points into this Frames and must not outlive it.
  machine::Screen screen(int64_t i) const { return {pixels[size_t(i & 1)].data(), &palette, 0}; }
};

// The simulation runs once, at the first call, and later calls share its result. The benchmarks
// call this before their timed loops, so its cost stays out of the figures.
const Frames& fire() {
  static const Frames frames = [] {
    Frames f;
    int64_t n = 0;
    hosts::RecordHost host(701, [&](const machine::Screen& s) {
      // Refresh 700 goes to index 0 and 701 to index 1; the upper bound keeps a further refresh
      // from writing past the array. The palette kept is that of 701, and it serves both pictures.
      if (++n >= 700 && n <= 701) {
        f.pixels[size_t(n - 700)].assign(s.pixels, s.pixels + 64000);
        f.palette = *s.palette;
      }
    });
    machine::Machine(host).run(program::main);
    return f;
  }();
  return frames;
}

std::string ours(const machine::Screen& screen, int w, int h) {
  hosts::SixelPicture picture;
  picture.place(0, 0, w, h);
  std::string out;
  picture.encode(screen, out);
  return out;
}

// libsixel on the picture as indices already enlarged, with the DAC as its palette.
struct Library {
  sixel_dither_t* dither = nullptr;
  sixel_output_t* output = nullptr;
  std::string out;
  std::vector<uint8_t> indices;
  std::array<uint8_t, 768> palette{};

  // PAL8 makes the input bytes palette indices, one per pixel. The output keeps `this` for its
  // write callback, so a Library must stay where it was built.
  Library() {
    sixel_dither_new(&dither, 256, nullptr);
    sixel_dither_set_pixelformat(dither, SIXEL_PIXELFORMAT_PAL8);
    sixel_output_new(&output, write, this, nullptr);
  }
  ~Library() {
    sixel_output_unref(output);
    sixel_dither_unref(dither);
  }
  static int write(char* data, int size, void* self) {
    static_cast<Library*>(self)->out.append(data, size_t(size));
    return size;
  }
  void enlarge(const machine::Screen& screen, int w, int h) {
    indices.resize(size_t(w) * size_t(h));
    for (int y = 0; y < h; y++) {
      for (int x = 0; x < w; x++) {
        indices[size_t(y) * w + x] = screen.pixels[(y * 200 / h) * 320 + x * 320 / w];
      }
    }
  }
  // The result is this object's own buffer, overwritten by the next call. Enlarging and converting
  // the palette are part of each call, so sixel_library's time includes them.
  const std::string& encode(const machine::Screen& screen, int w, int h) {
    enlarge(screen, w, h);
    const machine::RgbPalette rgb = machine::to_rgb(*screen.palette);
    for (int i = 0; i < 256; i++) {
      // Colours lie as R, G, B triples: colour 5 fills bytes 15 to 17.
      palette[size_t(3 * i)] = rgb[size_t(i)].r;
      palette[size_t(3 * i + 1)] = rgb[size_t(i)].g;
      palette[size_t(3 * i + 2)] = rgb[size_t(i)].b;
    }
    sixel_dither_set_palette(dither, palette.data());
    // write only appends, so the last image has to be dropped first.
    out.clear();
    sixel_encode(indices.data(), w, h, 8, dither, output);
    return out;
  }
};

// The image decoded by libsixel, as RGB.
std::vector<uint8_t> decoded(const std::string& image) {
  sixel_allocator_t* allocator = nullptr;
  sixel_allocator_new(&allocator, nullptr, nullptr, nullptr, nullptr);
  unsigned char *pixels = nullptr, *palette = nullptr;
  int w = 0, h = 0, colours = 0;
  // The decoder takes a pointer to non-const bytes, hence a copy of the caller's image.
  std::string copy = image;
  sixel_decode_raw(reinterpret_cast<unsigned char*>(copy.data()), int(copy.size()), &pixels, &w, &h,
                   &palette, &colours, allocator);
  std::vector<uint8_t> rgb;
  for (int i = 0; i < w * h && pixels; i++) {
    // Looking the indices up makes images comparable even where two encoders number the same
    // colours differently. Index 7 reads palette bytes 21 to 23.
    rgb.insert(rgb.end(), palette + 3 * pixels[i], palette + 3 * pixels[i] + 3);
  }
  // Both buffers came from this allocator, so they go back to it before its reference is dropped.
  sixel_allocator_free(allocator, pixels);
  sixel_allocator_free(allocator, palette);
  sixel_allocator_unref(allocator);
  return rgb;
}

void sixel_ours(benchmark::State& state) {
  const Frames& f = fire();
  const int w = int(state.range(0)), h = int(state.range(1));
  Library library;
  // Worked out ahead of the timed loop, so the decoding and comparing are not measured.
  state.counters["exact"] =
      decoded(ours(f.screen(0), w, h)) == decoded(library.encode(f.screen(0), w, h));
  hosts::SixelPicture picture;
  picture.place(0, 0, w, h);
  std::string out;
  size_t bytes = 0;
  int64_t i = 0;
  // The picture and the string are reused from one pass to the next, and i++ alternates the two
  // screens, so successive passes encode different pixels.
  for (auto _ : state) {
    out.clear();
    picture.encode(f.screen(i++), out);
    bytes += out.size();
  }
  state.counters["bytes/frame"] = double(bytes) / double(state.iterations());
}

void sixel_library(benchmark::State& state) {
  const Frames& f = fire();
  const int w = int(state.range(0)), h = int(state.range(1));
  Library library;
  size_t bytes = 0;
  int64_t i = 0;
  for (auto _ : state) bytes += library.encode(f.screen(i++), w, h).size();
  state.counters["bytes/frame"] = double(bytes) / double(state.iterations());
}

// Width, then height. The first size is the screen's own; the others are 4:3, as 960 * 3 / 4 =
// 720.
BENCHMARK(sixel_ours)
    ->Args({320, 200})
    ->Args({320, 240})
    ->Args({640, 480})
    ->Args({960, 720})
    ->Unit(benchmark::kMicrosecond);
// The same sizes as for sixel_ours, so the two can be set side by side.
BENCHMARK(sixel_library)
    ->Args({320, 200})
    ->Args({320, 240})
    ->Args({640, 480})
    ->Args({960, 720})
    ->Unit(benchmark::kMicrosecond);

void kitty(benchmark::State& state, bool shared_memory) {
  const Frames& f = fire();
  hosts::KittyEncoder encoder(shared_memory);
  std::string out;
  // Done once, ahead of the loop. Whatever it puts in `out` is cleared before the first draw and
  // is not counted in bytes/frame.
  encoder.resize(hosts::TerminalSize{160, 50, 1440, 900}, out);
  size_t bytes = 0;
  int64_t i = 0;
  for (auto _ : state) {
    out.clear();
    encoder.draw(f.screen(i++), out);
    bytes += out.size();
  }
  state.counters["bytes/frame"] = double(bytes) / double(state.iterations());
}
// BENCHMARK wants a function of the state alone, so these two fix the flag.
void kitty_compressed(benchmark::State& state) { kitty(state, false); }
void kitty_shared_memory(benchmark::State& state) { kitty(state, true); }
BENCHMARK(kitty_compressed)->Unit(benchmark::kMicrosecond);
BENCHMARK(kitty_shared_memory)->Unit(benchmark::kMicrosecond);

void half_blocks(benchmark::State& state) {
  const Frames& f = fire();
  hosts::HalfBlocks picture(hosts::ColourMode::direct);
  std::string out;
  picture.resize(hosts::TerminalSize{160, 50}, out);
  size_t bytes = 0;
  int64_t i = 0;
  for (auto _ : state) {
    out.clear();
    // One HalfBlocks draws every pass, so anything it keeps between draws carries over, with the
    // two screens taking turns.
    picture.draw(f.screen(i++), out);
    bytes += out.size();
  }
  state.counters["bytes/frame"] = double(bytes) / double(state.iterations());
}
BENCHMARK(half_blocks)->Unit(benchmark::kMicrosecond);

}  // namespace
