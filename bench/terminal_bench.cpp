// The terminal host's share of each refresh it draws: the fire's screen scaled, turned
// into cells and the bytes that change them. At 70.086 refreshes a second, t ns a frame
// costs 70.086 t / 1e9 CPU seconds a second; the host aims at 0.10 s/s in all, writes
// and the program included.
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

#include "display/host/record.h"
#include "display/host/terminal_render.h"
#include "display/machine.h"
#include "torvex.h"

namespace {

// Two screens of the fire one refresh apart, at frame 700 (10 s in), with its palette.
struct Frames {
  std::array<std::vector<uint8_t>, 2> pixels;
  display::Palette palette;
};

const Frames& fire() {
  static const Frames frames = [] {
    Frames f;
    int64_t n = 0;
    display::RecordHost host(701, [&](const display::Screen& s) {
      if (++n >= 700 && n <= 701) {
        f.pixels[n - 700].assign(s.pixels, s.pixels + 64000);
        f.palette = *s.palette;
      }
    });
    display::Machine machine(host);
    display::attach(&machine);
    program::main();
    display::attach(nullptr);
    return f;
  }();
  return frames;
}

void draw_fire(benchmark::State& state, display::ColourMode mode) {
  const Frames& f = fire();
  display::Picture picture(mode);
  std::string out;
  picture.resize(int(state.range(0)), int(state.range(1)), out);
  size_t bytes = 0;
  int64_t i = 0;
  for (auto _ : state) {
    out.clear();
    picture.draw(f.pixels[i++ & 1].data(), f.palette, out);
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes/frame"] = double(bytes) / double(state.iterations());
}
void direct(benchmark::State& state) { draw_fire(state, display::ColourMode::direct); }
void indexed256(benchmark::State& state) { draw_fire(state, display::ColourMode::indexed256); }
BENCHMARK(direct)->Args({80, 24})->Args({160, 50})->Args({320, 100})->Unit(benchmark::kMicrosecond);
BENCHMARK(indexed256)->Args({160, 50})->Unit(benchmark::kMicrosecond);

void box_filter(benchmark::State& state) {
  std::vector<uint8_t> src(64000 * 3), dst(133 * 100 * 3);
  for (size_t i = 0; i < src.size(); i++) src[i] = uint8_t(i * 7 + i / 960);
  display::BoxFilter filter(320, 200, 133, 100);
  for (auto _ : state) {
    filter.apply(src.data(), dst.data());
    benchmark::DoNotOptimize(dst.data());
  }
}
BENCHMARK(box_filter)->Unit(benchmark::kMicrosecond);

}  // namespace
