// The picture drawn at window sizes, as the window host does at every refresh without a
// GPU. At 70.086 refreshes a second, t ns a frame costs 70.086 t / 1e9 CPU seconds a
// second: 0.10 s/s allows 1.4 ms, of which this should be a small part.
#include <benchmark/benchmark.h>

#include "hosts/shared/nearest_scale.h"

namespace {

void draw_scaled(benchmark::State& state) {
  int width = int(state.range(0));
  int height = width * 3 / 4;
  std::array<uint32_t, 256> rgb;
  for (int i = 0; i < 256; i++) rgb[i] = uint32_t(i) * 0x010100;
  std::vector<uint8_t> picture(64000);
  for (size_t i = 0; i < picture.size(); i++) picture[i] = uint8_t(i * 7 + i / 320);
  std::vector<uint16_t> columns = hosts::scale_columns(width);
  std::vector<uint8_t> out(size_t(width) * height * 4);
  for (auto _ : state) {
    hosts::draw_scaled(picture.data(), rgb, columns, height, out.data(), width * 4);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}
// 1067 wide: the picture on a 1280x800 output, as under a headless Wayland compositor.
BENCHMARK(draw_scaled)
    ->Arg(320)
    ->Arg(960)
    ->Arg(1067)
    ->Arg(1440)
    ->Arg(1920)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
