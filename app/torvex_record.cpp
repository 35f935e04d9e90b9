// torvex-record: the fire on a headless PC with a virtual clock, written to files.
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "hosts/record/options.h"
#include "hosts/record/outputs.h"
#include "hosts/record/progress.h"
#include "hosts/record/record.h"
#include "hosts/shared/process_end.h"
#include "hosts/shared/stop_signals.h"
#include "machine/machine.h"
#include "program/torvex.h"

int main(int argc, char** argv) {
  hosts::Options options = hosts::parse_options(argc, argv);

  std::vector<hosts::Target> targets;
  try {
    targets = hosts::find_targets(options);
  } catch (const hosts::OutputError& e) {
    std::fprintf(stderr, "torvex-record: %s\n", e.what());
    return 1;
  }

  std::signal(SIGPIPE, SIG_IGN);
  // Past the file size limit a write fails with "File too large", said and cleaned up
  // as any other failed write.
  std::signal(SIGXFSZ, SIG_IGN);
  // Ctrl+C, a kill, or the terminal going away: the run stops at its next look at the
  // console, and what was recorded is kept.
  hosts::StopSignals stop_signals;

  std::vector<std::unique_ptr<hosts::Output>> outputs;
  int status = 0;
  hosts::Progress progress(options.frames, isatty(STDERR_FILENO) && !targets.empty());
  try {
    for (size_t i = 0; i < targets.size(); i++) {
      const hosts::Format& format = *options.outputs[i].first;
      hosts::OutputFile file(targets[i]);
      if (format.binary && !options.force && file.is_terminal()) {
        throw hosts::OutputError("not writing binary data to the terminal on " + file.name() +
                                 "; --force writes it anyway");
      }
      outputs.push_back(
          format.make(std::move(file), options.scale, std::max<int64_t>(options.frames, 1)));
    }

    int64_t shown = 0;
    // Does `step` to every output. Once a signal is stopping the run, an output that
    // fails is said so and dropped, and the others go on: a pipe's reader (ffmpeg, say)
    // stops at the same Ctrl+C and closes its end, which must not cost the files. A
    // pipe whose reader has gone (`--raw - | head`) ends the run quietly, as it ends
    // other tools, with the status of an end by SIGPIPE; the other outputs keep what
    // was recorded, as at a stop signal.
    bool reader_gone = false, stopping = false;
    auto each_output = [&](auto&& step) {
      for (auto out = outputs.begin(); out != outputs.end();) {
        try {
          step(**out);
          ++out;
        } catch (const hosts::OutputError& e) {
          if (hosts::StopSignals::pending()) {
            progress.clear();
            std::fprintf(stderr, "torvex-record: %s\n", e.what());
          } else if (dynamic_cast<const hosts::ReaderGone*>(&e)) {
            reader_gone = true;
          } else {
            throw;
          }
          out = outputs.erase(out);
        }
      }
    };
    auto sink = [&](const machine::Screen& screen) {
      each_output([&](hosts::Output& out) { out.refresh(screen); });
      progress.frame(++shown);
      if (reader_gone && !stopping) {
        stopping = true;
        throw machine::Halt{128 + SIGPIPE};
      }
    };
    hosts::RecordHost host(options.frames, sink);
    status = machine::Machine(host).run(program::main);
    progress.clear();
    each_output([](hosts::Output& out) { out.finish(); });
    if (reader_gone && status == 0) status = 128 + SIGPIPE;
  } catch (const hosts::OutputError& e) {
    progress.clear();
    std::fprintf(stderr, "torvex-record: %s\n", e.what());
    return 1;
  } catch (const machine::Halt& stopped) {
    // Stopped while a FIFO waited for its reader: nothing was drawn yet.
    return hosts::end_of_run(stopped.status);
  }
  return hosts::end_of_run(status);
}
