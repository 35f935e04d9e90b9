/*
 * Turns the command line into an Options value and then into the list of places the outputs go.
 * One table of formats drives both the help text and the recognition of options, so a new row
 * there is listed and accepted without further code here. The parser takes the arguments left to
 * right and leaves through bad_usage at the first one it can't accept. Target lookup is a separate
 * later step that needs the parsed options and pairs its results with them by position.
 */
#include "hosts/record/options.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "hosts/record/record.h"
#include "hosts/shared/process_end.h"

namespace hosts {

[[noreturn]] void bad_usage(const std::string& reason) {
  std::fprintf(stderr, "torvex-record: %s\ntry 'torvex-record --help'\n", reason.c_str());
  std::exit(2);
}

namespace {

// Adapters for the makers that need less than the table gives.
template <std::unique_ptr<Output> (*make)(OutputFile, int)>
std::unique_ptr<Output> scaled(OutputFile file, int scale, int64_t) {
  // The table's function pointer takes three parameters, so this wrapper drops the refresh count
  // for makers that have no use for it.
  return make(std::move(file), scale);
}

std::unique_ptr<Output> raw(OutputFile file, int, int64_t) {
  return make_raw_output(std::move(file));
}

// Parsed options keep pointers to these rows, so the table must live as long as the program. Its
// order is also the order in the help.
const Format formats[] = {
    {"--png", "the last frame shown, as an indexed PNG", true, scaled<make_png_output>},
    {"--gif", "a looping GIF at 50 pictures a second, the most browsers play", true,
     scaled<make_gif_output>},
    {"--apng", "every refresh at its own time, as a looping lossless APNG", true, make_apng_output},
#ifdef TORVEX_HAS_WEBP
    {"--webp", "every refresh at its own time, as a looping lossless WebP", true, make_webp_output},
#endif
    {"--raw", "every refresh as 320x200 RGB24 frames", true, raw},
    {"--sixel", "the last frame shown, as a sixel image (cat it in a sixel terminal)", false,
     scaled<make_sixel_output>},
};

// "  --png FILE     the last frame shown", the descriptions in one column.
std::string option_line(const std::string& option, const std::string& help) {
  std::string line = "  " + option;
  // Descriptions start at column 17, or two blanks after a longer option. An empty option gives a
  // blank margin, which continues the description above.
  line.resize(std::max<size_t>(line.size() + 2, 17), ' ');
  return line + help + "\n";
}

std::string usage_text() {
  std::string text = "usage: torvex-record [--frames N] [--scale K] [--force]";
  size_t line_start = 0;
  for (const Format& f : formats) {
    std::string item = " [" + std::string(f.option) + " FILE]";
    // The width counts from line_start, the index where the current line begins. The fixed part is
    // 55 characters and --png brings it to 68; --gif would make 81, so it opens the second line.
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
                      "frames to draw before the key, 0 to " + std::to_string(max_frames()));
  text += option_line("", "(default 700, 10 s at 70.086 Hz)");
  for (const Format& f : formats) text += option_line(std::string(f.option) + " FILE", f.help);
  text += option_line("--scale K", "enlarge all but raw K times, 1 to 8 (default 1)");
  text += option_line("-f, --force", "write binary data even to a terminal");
  text += option_line("--help", "show this help");
  text += option_line("--version", "show the version");
  text +=
      "\n"
      "A FILE of \"-\" is standard output. Each option may be given once.\n"
      "Exit status: 0 done, 1 a file could not be written, 2 bad usage,\n"
      "128+N stopped by signal N (files written so far are complete), 141 quietly\n"
      "when the reader of a pipe went away (files written so far are complete).\n";
  return text;
}

// --help and --version: a failed write (a full disk, a closed standard output) fails.
int64_t parse_number(std::string_view option, const std::string& text, int64_t lo, int64_t hi) {
  // -1 stands for every unreadable value and must stay below lo, so that the one range test
  // refuses them all. The digit test keeps out signs and blanks; a number too large for int64_t
  // makes from_chars report an error.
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

}  // namespace

Options parse_options(int argc, char** argv) {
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
    // Splits at the first '=', so --png=a=b.png names the file a=b.png. Only long options are
    // split, and this comes before the duplicate check so that --scale=2 and --scale 3 count as
    // the same option.
    if (size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      inline_value = arg.substr(eq + 1);
      arg.resize(eq);
    }
    // Both spellings become one, so -f together with --force is refused as a repeat.
    if (arg == "-f") arg = "--force";
    for (const std::string& s : seen) {
      if (s == arg) bad_usage(arg + " is given more than once");
    }
    seen.push_back(arg);
    if (arg == "--help" || arg == "--version" || arg == "--force") {
      if (inline_value) bad_usage(arg + " takes no value");
      if (arg == "--help") print_and_exit("torvex-record", usage_text());
      if (arg == "--version") {
        print_and_exit("torvex-record", std::string("torvex-record ") + TORVEX_VERSION + "\n");
      }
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
      // The next argument is taken whatever it looks like, so "-" works as a value, and --png
      // --gif writes a file named --gif.
      value = argv[++i];
    } else {
      bad_usage(arg + " needs a value");
    }
    if (arg == "--frames") {
      o.frames = parse_number(arg, value, 0, max_frames());
    } else if (arg == "--scale") {
      o.scale = int(parse_number(arg, value, 1, 8));
    } else {
      if (value.empty()) bad_usage(arg + " needs a file name");
      o.outputs.emplace_back(format, value);
    }
  }
  return o;
}

std::vector<Target> find_targets(const Options& options) {
  std::vector<Target> targets;
  // One target is added per output, so index i means the same output in both lists; the message
  // below relies on it.
  for (const auto& output : options.outputs) targets.push_back(find_target(output.second));
  for (size_t j = 0; j < targets.size(); j++) {
    for (size_t i = 0; i < j; i++) {
      if (targets[i].same_place(targets[j])) {
        bad_usage(std::string(options.outputs[i].first->option) + " " + options.outputs[i].second +
                  " and " + options.outputs[j].first->option + " " + options.outputs[j].second +
                  " write to the same place");
      }
    }
  }
  return targets;
}

}  // namespace hosts
