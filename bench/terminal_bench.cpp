// The terminal host's share of each refresh it draws: the fire's screen scaled, turned
// into cells and the bytes that change them. At 70.086 refreshes a second, t ns a frame
// costs 70.086 t / 1e9 CPU seconds a second; the host aims at 0.10 s/s in all, writes
// and the program included.
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

#include "hosts/record/record.h"
#include "hosts/terminal/box_filter.h"
#include "hosts/terminal/half_blocks.h"
#include "machine/machine.h"
#include "program/torvex.h"

namespace {

// Two screens of the fire one refresh apart, at frame 700 (10 s in), with its palette.
struct Frames {
  std::array<std::vector<uint8_t>, 2> pixels;
  machine::Palette palette;
};

const Frames& fire() {
  static const Frames frames = [] {
    Frames f;
    int64_t n = 0;
    hosts::RecordHost host(701, [&](const machine::Screen& s) {
      if (++n >= 700 && n <= 701) {
        f.pixels[n - 700].assign(s.pixels, s.pixels + 64000);
        f.palette = *s.palette;
      }
    });
    machine::Machine(host).run(program::main);
    return f;
  }();
  return frames;
}

void draw_fire(benchmark::State& state, hosts::ColourMode mode) {
  const Frames& f = fire();
  hosts::HalfBlocks picture(mode);
  std::string out;
  picture.resize(hosts::TerminalSize{int(state.range(0)), int(state.range(1))}, out);
  size_t bytes = 0;
  int64_t i = 0;
  for (auto _ : state) {
    out.clear();
    picture.draw(machine::Screen{f.pixels[i++ & 1].data(), &f.palette, 0}, out);
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes/frame"] = double(bytes) / double(state.iterations());
}
void direct(benchmark::State& state) { draw_fire(state, hosts::ColourMode::direct); }
void indexed256(benchmark::State& state) { draw_fire(state, hosts::ColourMode::indexed256); }
BENCHMARK(direct)->Args({80, 24})->Args({160, 50})->Args({320, 100})->Unit(benchmark::kMicrosecond);
BENCHMARK(indexed256)->Args({160, 50})->Unit(benchmark::kMicrosecond);

void box_filter(benchmark::State& state) {
  std::vector<uint8_t> src(64000 * 3), dst(133 * 100 * 3);
  for (size_t i = 0; i < src.size(); i++) src[i] = uint8_t(i * 7 + i / 960);
  hosts::BoxFilter filter(320, 200, 133, 100);
  for (auto _ : state) {
    filter.apply(src.data(), dst.data());
    benchmark::DoNotOptimize(dst.data());
  }
}
BENCHMARK(box_filter)->Unit(benchmark::kMicrosecond);

}  // namespace
