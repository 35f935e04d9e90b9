// torvex-record: the fire on a headless PC with a virtual clock, written to files.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/record/outputs.h"
#include "hosts/record/record.h"
#include "machine/machine.h"
#include "platform/stop_signals.h"
#include "torvex.h"

namespace {

constexpr const char* usage_text =
    "usage: torvex-record [--frames N] [--png FILE] [--gif FILE] [--raw FILE|-] [--sixel FILE]\n"
    "                     [--scale K]\n"
    "\n"
    "Runs the fire on a headless PC with a virtual clock, presses a key once N frames\n"
    "have been shown, and writes what the screen showed.\n"
    "\n"
    "  --frames N   frames to draw before the key (default 700, 10 s at 70.086 Hz)\n"
    "  --png FILE   the last frame shown, as an indexed PNG\n"
    "  --gif FILE   every refresh, as a looping GIF at the real speed\n"
    "  --raw FILE   every refresh as 320x200 RGB24 frames (\"-\": standard output)\n"
    "  --sixel FILE the last frame shown, as a sixel image for a terminal\n"
    "  --scale K    enlarge PNG, GIF and sixel K times, 1 to 8 (default 1)\n"
    "  --help       show this help\n"
    "  --version    show the version\n"
    "\n"
    "Exit status: 0 done, 1 a file could not be written, 2 bad usage,\n"
    "128+N stopped by signal N (files written so far are complete).\n";

struct Options {
  int64_t frames = 700;
  int scale = 1;
  std::optional<std::string> png, gif, raw, sixel;
};

[[noreturn]] void bad_usage(const std::string& reason) {
  std::fprintf(stderr, "torvex-record: %s\n%s", reason.c_str(), usage_text);
  std::exit(2);
}

int64_t parse_number(std::string_view option, const std::string& text, int64_t lo, int64_t hi) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
      text.size() > 12) {
    bad_usage(std::string(option) + " wants a whole number from " + std::to_string(lo) +
              " to " + std::to_string(hi) + ", not '" + text + "'");
  }
  int64_t v = std::stoll(text);
  if (v < lo || v > hi) {
    bad_usage(std::string(option) + " wants a whole number from " + std::to_string(lo) +
              " to " + std::to_string(hi) + ", not '" + text + "'");
  }
  return v;
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    std::optional<std::string> inline_value;
    if (size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      inline_value = arg.substr(eq + 1);
      arg.resize(eq);
    }
    if (arg == "--help" || arg == "--version") {
      if (inline_value) bad_usage(arg + " takes no value");
      if (arg == "--help") {
        std::fputs(usage_text, stdout);
      } else {
        std::printf("torvex-record %s\n", TORVEX_VERSION);
      }
      std::exit(0);
    }
    bool takes_value = arg == "--frames" || arg == "--scale" || arg == "--png" ||
                       arg == "--gif" || arg == "--raw" || arg == "--sixel";
    if (!takes_value) bad_usage("unknown option '" + arg + "'");
    std::string value;
    if (inline_value) {
      value = *inline_value;
    } else if (i + 1 < argc) {
      value = argv[++i];
    } else {
      bad_usage(arg + " needs a value");
    }
    if (arg == "--frames") {
      o.frames = parse_number(arg, value, 0, 1'000'000'000'000);
    } else if (arg == "--scale") {
      o.scale = int(parse_number(arg, value, 1, 8));
    } else {
      if (value.empty()) bad_usage(arg + " needs a file name");
      (arg == "--png"     ? o.png
       : arg == "--gif"   ? o.gif
       : arg == "--sixel" ? o.sixel
                          : o.raw) = value;
    }
  }
  return o;
}

// "frame 1234/20000, 51234 frames/s" on a terminal, redrawn in place.
class Progress {
 public:
  Progress(int64_t total, bool enabled)
      : total_(total), enabled_(enabled), start_(std::chrono::steady_clock::now()) {}

  void frame(int64_t done) {
    if (!enabled_ || (done & 255) != 0) return;
    auto now = std::chrono::steady_clock::now();
    double elapsed = std::chrono::duration<double>(now - start_).count();
    if (elapsed < 1.0 || now - last_ < std::chrono::milliseconds(200)) return;
    last_ = now;
    std::fprintf(stderr, "\rtorvex-record: frame %lld/%lld, %.0f frames/s ", (long long)done,
                 (long long)total_, double(done) / elapsed);
    shown_ = true;
  }

  void clear() {
    if (shown_) std::fputs("\r\033[K", stderr);
    shown_ = false;
  }

 private:
  int64_t total_;
  bool enabled_;
  std::chrono::steady_clock::time_point start_, last_{};
  bool shown_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  Options options = parse(argc, argv);

  std::signal(SIGPIPE, SIG_IGN);
  // Ctrl+C, a kill, or the terminal going away: the run stops at its next look at the
  // console, and what was recorded is kept.
  platform::StopSignals stop_signals;

  std::vector<std::unique_ptr<hosts::Output>> outputs;
  int status = 0;
  Progress progress(options.frames,
                    isatty(STDERR_FILENO) &&
                        (options.png || options.gif || options.raw || options.sixel));
  try {
    if (options.png) outputs.push_back(hosts::make_png_output(*options.png, options.scale));
    if (options.gif) outputs.push_back(hosts::make_gif_output(*options.gif, options.scale));
    if (options.raw) outputs.push_back(hosts::make_raw_output(*options.raw));
    if (options.sixel) outputs.push_back(hosts::make_sixel_output(*options.sixel, options.scale));

    int64_t shown = 0;
    // Does `step` to every output. Once a signal is stopping the run, an output that
    // fails is said so and dropped, and the others go on: a pipe's reader (ffmpeg, say)
    // stops at the same Ctrl+C and closes its end, which must not cost the files.
    auto each_output = [&](auto&& step) {
      for (auto out = outputs.begin(); out != outputs.end();) {
        try {
          step(**out);
          ++out;
        } catch (const hosts::OutputError& e) {
          if (!platform::StopSignals::pending()) throw;
          progress.clear();
          std::fprintf(stderr, "torvex-record: %s\n", e.what());
          out = outputs.erase(out);
        }
      }
    };
    auto sink = [&](const machine::Screen& screen) {
      each_output([&](hosts::Output& out) { out.refresh(screen); });
      progress.frame(++shown);
    };
    hosts::RecordHost host(options.frames, sink);
    status = machine::Machine(host).run(program::main);
    progress.clear();
    each_output([](hosts::Output& out) { out.finish(); });
  } catch (const hosts::OutputError& e) {
    progress.clear();
    std::fprintf(stderr, "torvex-record: %s\n", e.what());
    return 1;
  }
  return status;
}
