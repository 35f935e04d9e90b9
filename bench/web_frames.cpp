// The frame stages in the browser's WebAssembly engine: plain loops against the
// program's stages, each stage alone and the whole frame, as one line each on the
// console ("stage plain_us fast_us"), then "done".
//
// The plain loops are the model in reference/. Both start from the same heat
// volume, a few hundred frames into the fire. A page's clock is coarse (a tenth of a
// millisecond without cross-origin isolation), so each figure is the best of several
// runs of many calls.
#include <emscripten.h>

#include <cstdio>
#include <memory>

#include "hosts/record/record.h"
#include "machine/machine.h"
#include "program/heat/heat_volume.h"
#include "program/render/render.h"
#include "reference/reference.h"

namespace {

constexpr int warm_frames = 300;
constexpr int calls = 2000;
constexpr int runs = 7;

void fast_frame() {
  program::draw_rand();
  program::shade3d();
  program::upgrade_table();
  program::interpolate();
  program::show_page();
}

// Microseconds per call of `step`, the best of the runs.
template <class Step>
double best_us(Step step) {
  double best = 1e30;
  for (int r = 0; r < runs; r++) {
    double start = emscripten_get_now();
    for (int i = 0; i < calls; i++) step();
    double us = (emscripten_get_now() - start) * 1000 / calls;
    if (us < best) best = us;
  }
  return best;
}

}  // namespace

int main() {
  // The program's arrays on a headless machine that never presses a key.
  hosts::RecordHost host(int64_t(1) << 40, nullptr);
  machine::Machine pc(host);
  machine::Attach attached(pc);
  program::init_fire();
  program::init_rand(24662);
  for (int i = 0; i < warm_frames; i++) fast_frame();

  auto model = std::make_unique<reference::State>();
  reference::start(*model);
  for (int i = 0; i < warm_frames; i++) reference::frame(*model);
  reference::State& m = *model;

  struct Stage {
    const char* name;
    void (*plain)(reference::State&);
    void (*fast)();
  };
  const Stage stages[] = {
      {"draw_rand", reference::draw_rand, program::draw_rand},
      {"shade3d", reference::shade3d, program::shade3d},
      {"upgrade_table", reference::upgrade_table, program::upgrade_table},
      {"interpolate", reference::interpolate, program::interpolate},
      {"show_page", reference::show_page, program::show_page},
      {"frame", reference::frame, fast_frame},
  };
  for (const Stage& s : stages) {
    double plain = best_us([&] { s.plain(m); });
    double fast = best_us(s.fast);
    std::printf("%s %.2f %.2f\n", s.name, plain, fast);
  }
  std::printf("done\n");
  return 0;
}
