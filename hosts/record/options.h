// torvex-record's command line: the formats it writes, one option each, and the options
// that shape the run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "hosts/record/outputs.h"

namespace hosts {

// What can be written: one option each, taking a file ("-": standard output).
struct Format {
  const char* option;
  const char* help;
  bool binary;  // refused on a terminal without --force
  // `refreshes`: how many the run is to show.
  std::unique_ptr<Output> (*make)(OutputFile file, int scale, int64_t refreshes);
};

struct Options {
  int64_t frames = 700;
  int scale = 1;
  bool force = false;
  std::vector<std::pair<const Format*, std::string>> outputs;  // in the order given
};

// The options of `argv`. --help and --version print and exit, 0 when written, 1 when
// not; bad usage says why and exits 2.
Options parse_options(int argc, char** argv);

// Where each output goes, in order, all found before any is written, so that two
// outputs bound for one place are refused (bad usage) before either is touched. Throws
// the OutputError of a target that cannot be written.
std::vector<Target> find_targets(const Options& options);

// "torvex-record: REASON" and a pointer to --help on standard error, then exit 2.
[[noreturn]] void bad_usage(const std::string& reason);

}  // namespace hosts
