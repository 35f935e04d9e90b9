// torvex-record: the fire on a headless PC with a virtual clock, written to files.
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hosts/record/outputs.h"
#include "hosts/record/record.h"
#include "hosts/shared/process_end.h"
#include "hosts/shared/stop_signals.h"
#include "machine/machine.h"
#include "program/torvex.h"

namespace {

// What can be written: one option each, taking a file ("-": standard output).
struct Format {
  const char* option;
  const char* help;
  bool binary;  // refused on a terminal without --force
  std::unique_ptr<hosts::Output> (*make)(hosts::OutputFile file, int scale);
};

const Format formats[] = {
    {"--png", "the last frame shown, as an indexed PNG", true, hosts::make_png_output},
    {"--gif", "every refresh, as a looping GIF at the real speed", true, hosts::make_gif_output},
    {"--raw", "every refresh as 320x200 RGB24 frames", true,
     [](hosts::OutputFile file, int) { return hosts::make_raw_output(std::move(file)); }},
    {"--sixel", "the last frame shown, as a sixel image (cat it in a sixel terminal)", false,
     hosts::make_sixel_output},
};

// "  --png FILE     the last frame shown", the descriptions in one column.
std::string option_line(const std::string& option, const std::string& help) {
  std::string line = "  " + option;
  line.resize(std::max<size_t>(line.size() + 2, 17), ' ');
  return line + help + "\n";
}

std::string usage_text() {
  std::string text = "usage: torvex-record [--frames N] [--scale K] [--force]";
  size_t line_start = 0;
  for (const Format& f : formats) {
    std::string item = " [" + std::string(f.option) + " FILE]";
    if (text.size() - line_start + item.size() > 80) {
      line_start = text.size() + 1;
      text += "\n                    ";
    }
    text += item;
  }
  text +=
      "\n"
      "\n"
      "Runs the fire on a headless PC with a virtual clock, presses a key once N frames\n"
      "have been shown, and writes what the screen showed.\n"
      "\n";
  text += option_line("--frames N",
                      "frames to draw before the key, 0 to " + std::to_string(hosts::max_frames()));
  text += option_line("", "(default 700, 10 s at 70.086 Hz)");
  for (const Format& f : formats) text += option_line(std::string(f.option) + " FILE", f.help);
  text += option_line("--scale K", "enlarge PNG, GIF and sixel K times, 1 to 8 (default 1)");
  text += option_line("-f, --force", "write binary data even to a terminal");
  text += option_line("--help", "show this help");
  text += option_line("--version", "show the version");
  text +=
      "\n"
      "A FILE of \"-\" is standard output. Each option may be given once.\n"
      "Exit status: 0 done, 1 a file could not be written, 2 bad usage,\n"
      "128+N stopped by signal N (files written so far are complete).\n";
  return text;
}

struct Options {
  int64_t frames = 700;
  int scale = 1;
  bool force = false;
  std::vector<std::pair<const Format*, std::string>> outputs;  // in the order given
};

[[noreturn]] void bad_usage(const std::string& reason) {
  std::fprintf(stderr, "torvex-record: %s\ntry 'torvex-record --help'\n", reason.c_str());
  std::exit(2);
}

// --help and --version: a failed write (a full disk, a closed standard output) fails.
[[noreturn]] void print_and_exit(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout) || std::fclose(stdout) != 0) {
    int error = errno;
    std::fprintf(stderr, "torvex-record: cannot write standard output: %s\n", std::strerror(error));
    std::exit(1);
  }
  std::exit(0);
}

int64_t parse_number(std::string_view option, const std::string& text, int64_t lo, int64_t hi) {
  int64_t v = -1;
  bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
  if (digits) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (error != std::errc() || end != text.data() + text.size()) v = -1;
  }
  if (v < lo || v > hi) {
    bad_usage(std::string(option) + " wants a whole number from " + std::to_string(lo) + " to " +
              std::to_string(hi) + ", not '" + text + "'");
  }
  return v;
}

Options parse(int argc, char** argv) {
  Options o;
  std::vector<std::string> seen;
  bool options_ended = false;
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    if (arg == "--" && !options_ended) {
      options_ended = true;
      continue;
    }
    if (options_ended) bad_usage("'" + arg + "' after '--': torvex-record takes no operands");
    if (arg.size() < 2 || arg[0] != '-') {
      bad_usage("'" + arg + "' is not an option: a file is named after the option of its " +
                "format, as in --png " + arg);
    }
    std::optional<std::string> inline_value;
    if (size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      inline_value = arg.substr(eq + 1);
      arg.resize(eq);
    }
    if (arg == "-f") arg = "--force";
    for (const std::string& s : seen) {
      if (s == arg) bad_usage(arg + " is given more than once");
    }
    seen.push_back(arg);
    if (arg == "--help" || arg == "--version" || arg == "--force") {
      if (inline_value) bad_usage(arg + " takes no value");
      if (arg == "--help") print_and_exit(usage_text());
      if (arg == "--version") print_and_exit(std::string("torvex-record ") + TORVEX_VERSION + "\n");
      o.force = true;
      continue;
    }
    const Format* format = nullptr;
    for (const Format& f : formats) {
      if (arg == f.option) format = &f;
    }
    if (!format && arg != "--frames" && arg != "--scale") bad_usage("unknown option '" + arg + "'");
    std::string value;
    if (inline_value) {
      value = *inline_value;
    } else if (i + 1 < argc) {
      value = argv[++i];
    } else {
      bad_usage(arg + " needs a value");
    }
    if (arg == "--frames") {
      o.frames = parse_number(arg, value, 0, hosts::max_frames());
    } else if (arg == "--scale") {
      o.scale = int(parse_number(arg, value, 1, 8));
    } else {
      if (value.empty()) bad_usage(arg + " needs a file name");
      o.outputs.emplace_back(format, value);
    }
  }
  return o;
}

// "torvex-record: 12% (frame 1234 of 10000), 5123 frames/s, 0:42 left" on a terminal,
// redrawn in place and shortened to the terminal's width.
class Progress {
 public:
  Progress(int64_t total, bool enabled)
      : total_(total), enabled_(enabled && total > 0), start_(std::chrono::steady_clock::now()) {}

  void frame(int64_t done) {
    if (!enabled_ || (done & 255) != 0) return;
    auto now = std::chrono::steady_clock::now();
    double elapsed = std::chrono::duration<double>(now - start_).count();
    if (elapsed < 1.0 || now - last_ < std::chrono::milliseconds(200)) return;
    last_ = now;
    double rate = double(done) / elapsed;
    std::string percent = std::to_string(done * 100 / total_) + "%";
    std::string left = duration(double(total_ - done) / rate) + " left";
    const std::string lines[] = {
        "torvex-record: " + percent + " (frame " + std::to_string(done) + " of " +
            std::to_string(total_) + "), " + std::to_string(int64_t(rate)) + " frames/s, " + left,
        percent + " frame " + std::to_string(done) + "/" + std::to_string(total_) + ", " + left,
        percent + ", " + left,
        percent,
    };
    // The last column stays empty: a line that fills it wraps in some terminals.
    size_t room = columns() - 1;
    const std::string* line = &lines[std::size(lines) - 1];
    for (const std::string& l : lines) {
      if (l.size() <= room) {
        line = &l;
        break;
      }
    }
    std::fprintf(stderr, "\r%.*s\033[K", int(std::min(room, line->size())), line->c_str());
    shown_ = true;
  }

  void clear() {
    if (shown_) std::fputs("\r\033[K", stderr);
    shown_ = false;
  }

 private:
  static size_t columns() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
    return size.ws_col;
  }

  // "0:42", "1:02:03".
  static std::string duration(double seconds) {
    auto s = int64_t(seconds + 0.5);
    char text[40];
    if (s < 3600) {
      std::snprintf(text, sizeof text, "%d:%02d", int(s / 60), int(s % 60));
    } else {
      std::snprintf(text, sizeof text, "%lld:%02d:%02d", (long long)(s / 3600), int(s / 60 % 60),
                    int(s % 60));
    }
    return text;
  }

  int64_t total_;
  bool enabled_;
  std::chrono::steady_clock::time_point start_, last_{};
  bool shown_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  Options options = parse(argc, argv);

  // Every target is found before any is written, so that two outputs bound for one
  // place are refused before either is touched.
  std::vector<hosts::Target> targets;
  try {
    for (const auto& output : options.outputs) targets.push_back(hosts::find_target(output.second));
  } catch (const hosts::OutputError& e) {
    std::fprintf(stderr, "torvex-record: %s\n", e.what());
    return 1;
  }
  for (size_t j = 0; j < targets.size(); j++) {
    for (size_t i = 0; i < j; i++) {
      if (targets[i].same_place(targets[j])) {
        bad_usage(std::string(options.outputs[i].first->option) + " " + options.outputs[i].second +
                  " and " + options.outputs[j].first->option + " " + options.outputs[j].second +
                  " write to the same place");
      }
    }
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
  Progress progress(options.frames, isatty(STDERR_FILENO) && !targets.empty());
  try {
    for (size_t i = 0; i < targets.size(); i++) {
      const Format& format = *options.outputs[i].first;
      hosts::OutputFile file(targets[i]);
      if (format.binary && !options.force && file.is_terminal()) {
        throw hosts::OutputError("not writing binary data to the terminal on " + file.name() +
                                 "; --force writes it anyway");
      }
      outputs.push_back(format.make(std::move(file), options.scale));
    }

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
          if (!hosts::StopSignals::pending()) throw;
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
  } catch (const machine::Halt& stopped) {
    // Stopped while a FIFO waited for its reader: nothing was drawn yet.
    return hosts::end_of_run(stopped.status);
  }
  return hosts::end_of_run(status);
}
