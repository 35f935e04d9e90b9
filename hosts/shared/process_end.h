// How the executables end: as the stop signal that stopped the run would have ended
// them, or with the help or version written out.
#pragma once

#include <string_view>

namespace hosts {

// The end of main() after a run that returned `status`, with everything given back.
// Where a stop signal stopped the run (status 128 + N, N the signal that arrived), the
// process dies of that signal, as it would have had the signal not been caught: the
// parent (a shell, a screen-saver daemon) sees a death by signal N, and a shell shows
// 128 + N. Otherwise returns `status`, for main to return.
int end_of_run(int status);

// Writes `text` to standard output and exits 0; exits 1 with a message from `program`
// where it cannot be written whole (a full disk, a closed standard output).
[[noreturn]] void print_and_exit(std::string_view program, std::string_view text);

}  // namespace hosts
