// The frame's cost: each stage alone, plain loops against the program's stages, the
// whole frame, and torvex-record as a person runs it.
//
// The plain loops are the model in reference/, always built at -O2. "plain" and
// "fast" runs of a stage start from the same heat volume, a few hundred frames into
// the fire, so that both see a realistic mix of heats.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "hosts/record/record.h"
#include "machine/machine.h"
#include "machine/pc.h"
#include "program/heat/heat_volume.h"
#include "program/render/render.h"
#include "reference/reference.h"

extern char** environ;

namespace {

constexpr int warm_frames = 300;

// The program's arrays on a headless machine that never presses a key, 300 frames in.
struct Program {
  hosts::RecordHost host{int64_t(1) << 40, nullptr};
  machine::Machine machine{host};

  machine::Attach attached{machine};

  Program() {
    program::init_fire();
    program::init_rand(24662);
    for (int i = 0; i < warm_frames; i++) frame();
  }

  static void frame() {
    program::draw_rand();
    program::shade3d();
    program::upgrade_table();
    program::interpolate();
    program::show_page();
  }
};

// The model's arrays, 300 frames in.
std::unique_ptr<reference::State> warm_model() {
  auto m = std::make_unique<reference::State>();
  reference::start(*m);
  for (int i = 0; i < warm_frames; i++) reference::frame(*m);
  return m;
}

template <void (*stage)(reference::State&)>
void BM_Plain(benchmark::State& state) {
  auto m = warm_model();
  for (auto _ : state) {
    stage(*m);
    benchmark::DoNotOptimize(m->torvex);
    benchmark::DoNotOptimize(m->page);
    benchmark::ClobberMemory();
  }
}

template <void (*stage)()>
void BM_Fast(benchmark::State& state) {
  Program p;
  for (auto _ : state) {
    stage();
    benchmark::ClobberMemory();
  }
}

void BM_PlainFrame(benchmark::State& state) {
  auto m = warm_model();
  for (auto _ : state) {
    reference::frame(*m);
    benchmark::ClobberMemory();
  }
}

// The five stages, show_page with its two retrace waits on the virtual clock.
void BM_FastFrame(benchmark::State& state) {
  Program p;
  for (auto _ : state) {
    Program::frame();
    benchmark::ClobberMemory();
  }
}

// On a shared machine the least disturbed run is the truest: each stage's and frame's
// figure is the best of five runs ("_min").
void best_of_five(benchmark::internal::Benchmark* b) {
  b->Repetitions(5)
      ->ComputeStatistics(
          "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
      ->DisplayAggregatesOnly(true);
}

BENCHMARK(BM_Plain<reference::draw_rand>)->Name("draw_rand/plain")->Apply(best_of_five);
BENCHMARK(BM_Fast<program::draw_rand>)->Name("draw_rand/fast")->Apply(best_of_five);
BENCHMARK(BM_Plain<reference::shade3d>)->Name("shade3d/plain")->Apply(best_of_five);
BENCHMARK(BM_Fast<program::shade3d>)->Name("shade3d/fast")->Apply(best_of_five);
BENCHMARK(BM_Plain<reference::upgrade_table>)->Name("upgrade_table/plain")->Apply(best_of_five);
BENCHMARK(BM_Fast<program::upgrade_table>)->Name("upgrade_table/fast")->Apply(best_of_five);
BENCHMARK(BM_Plain<reference::interpolate>)->Name("interpolate/plain")->Apply(best_of_five);
BENCHMARK(BM_Fast<program::interpolate>)->Name("interpolate/fast")->Apply(best_of_five);
BENCHMARK(BM_Plain<reference::show_page>)->Name("show_page/plain")->Apply(best_of_five);
BENCHMARK(BM_Fast<program::show_page>)->Name("show_page/fast")->Apply(best_of_five);
BENCHMARK(BM_PlainFrame)->Name("frame/plain")->Apply(best_of_five);
BENCHMARK(BM_FastFrame)->Name("frame/fast")->Apply(best_of_five);

// CPU seconds (user + system) of one run of the torvex-record at `path` (this build's
// unless told); its wall time in `wall`.
double run_record(const std::vector<std::string>& args, double& wall,
                  std::string path = TORVEX_RECORD) {
  std::vector<char*> argv;
  argv.push_back(path.data());
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  auto start = std::chrono::steady_clock::now();
  pid_t pid;
  if (int err = posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ)) {
    std::fprintf(stderr, "frame_bench: cannot run %s: %s\n", path.c_str(), std::strerror(err));
    std::exit(1);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "frame_bench: %s failed (status %d)\n", path.c_str(), status);
    std::exit(1);
  }
  wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A scratch folder for the files a run writes, removed afterwards.
struct Scratch {
  std::filesystem::path dir;
  Scratch() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "torvex-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
      std::perror("frame_bench: mkdtemp");
      std::exit(1);
    }
    dir = tmpl;
  }
  ~Scratch() { std::filesystem::remove_all(dir); }
};

// torvex-record with `frames` frames and one output ("none", or a format: raw goes to
// /dev/null); the time reported is wall time, with the child's CPU time, its frame rate
// and the file's size beside it. Set against torvex-record/none, torvex-record/raw
// gives the raw output's cost a frame.
void BM_Record(benchmark::State& state, const char* output) {
  Scratch scratch;
  int64_t frames = state.range(0);
  std::vector<std::string> args = {"--frames", std::to_string(frames)};
  std::filesystem::path file = scratch.dir / (std::string("out.") + output);
  if (std::strcmp(output, "raw") == 0) file = "/dev/null";
  if (std::strcmp(output, "none") != 0) {
    args.push_back(std::string("--") + output);
    args.push_back(file.string());
  }
  double cpu = 0;
  for (auto _ : state) {
    double wall = 0;
    cpu += run_record(args, wall);
    state.SetIterationTime(wall);
  }
  state.counters["child_cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
  state.counters["frames/s"] =
      benchmark::Counter(double(frames), benchmark::Counter::kIsIterationInvariantRate);
  if (std::filesystem::is_regular_file(file)) {
    state.counters["bytes"] = double(std::filesystem::file_size(file));
  }
}

BENCHMARK_CAPTURE(BM_Record, none, "none")
    ->Name("torvex-record/none")
    ->Arg(20000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Record, raw, "raw")
    ->Name("torvex-record/raw")
    ->Arg(20000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// The animations of 700 refreshes, 10 s: GIF, APNG and WebP.
BENCHMARK_CAPTURE(BM_Record, gif, "gif")
    ->Name("torvex-record/gif")
    ->Arg(700)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Record, apng, "apng")
    ->Name("torvex-record/apng")
    ->Arg(700)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
#ifdef TORVEX_HAS_WEBP
BENCHMARK_CAPTURE(BM_Record, webp, "webp")
    ->Name("torvex-record/webp")
    ->Arg(700)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
#endif
BENCHMARK_CAPTURE(BM_Record, png, "png")
    ->Name("torvex-record/png")
    ->Arg(700)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Side by side: the plain loops for 20000 frames from start-up (start-up included) and
// torvex-record --frames 20000 with no output, both in CPU time, run by turns. On a
// shared machine the best of the runs is the one least disturbed: "speedup" is the
// ratio of the best plain run to the best torvex-record run.
void BM_RecordAgainstPlain(benchmark::State& state) {
  const int64_t frames = state.range(0);
  double plain = 1e9, record = 1e9;
  for (auto _ : state) {
    auto m = std::make_unique<reference::State>();
    std::clock_t c0 = std::clock();
    reference::start(*m);
    for (int64_t i = 0; i < frames; i++) reference::frame(*m);
    benchmark::DoNotOptimize(m->video_memory);
    plain = std::min(plain, double(std::clock() - c0) / CLOCKS_PER_SEC);
    double wall = 0;
    record = std::min(record, run_record({"--frames", std::to_string(frames)}, wall));
    state.SetIterationTime(wall);
  }
  state.counters["plain_cpu_s"] = plain;
  state.counters["record_cpu_s"] = record;
  state.counters["speedup"] = plain / record;
}

BENCHMARK(BM_RecordAgainstPlain)
    ->Name("torvex-record_vs_plain")
    ->Arg(20000)
    ->Iterations(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Side by side: this build's torvex-record --frames 20000 with no output and another
// build's (--other-record=PATH, Clang's in make bench), by turns, in CPU time; "ratio"
// is the other's best run over this one's.
void BM_RecordAgainstOther(benchmark::State& state, const std::string& other) {
  const std::vector<std::string> args = {"--frames", std::to_string(state.range(0))};
  double ours = 1e9, theirs = 1e9;
  for (auto _ : state) {
    double wall = 0, other_wall = 0;
    ours = std::min(ours, run_record(args, wall));
    theirs = std::min(theirs, run_record(args, other_wall, other));
    state.SetIterationTime(wall + other_wall);
  }
  state.counters["record_cpu_s"] = ours;
  state.counters["other_cpu_s"] = theirs;
  state.counters["ratio"] = theirs / ours;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    if (arg.rfind("--other-record=", 0) == 0) {
      benchmark::RegisterBenchmark("torvex-record_vs_other", BM_RecordAgainstOther,
                                   arg.substr(std::strlen("--other-record=")))
          ->Arg(20000)
          ->Iterations(7)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    } else {
      std::fprintf(stderr, "frame_bench: unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
