// torvex-saver: the fire as a screen saver. In a window that a screen-saver daemon
// made (--root, --window-id), in a full-screen window that any input ends
// (--fullscreen), or in a window of its own as torvex shows it.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/saver/saver.h"
#include "hosts/shared/process_end.h"
#include "hosts/window/window.h"
#include "machine/machine.h"
#include "program/torvex.h"

namespace {

// Turns the command line into a choice of window, opens a machine host on it and runs the fire
// there until it ends. parse settles the choice or ends the process with status 2, so main goes on
// only with consistent options. main then opens the matching host; a host that cannot be opened,
// or a bad ID in the environment, gives status 1. One ID parser serves both the option and the
// environment variable. The host has to be let go before the run's status is turned into the end
// of the process.
constexpr const char* usage_text =
    "usage: torvex-saver [--root] [--window-id ID] | --fullscreen\n"
    "\n"
    "Shows the fire as a screen saver.\n"
    "\n"
    "  --root          in the window $XSCREENSAVER_WINDOW (as a screen-saver daemon\n"
    "                  sets it), or in the root window when that is unset\n"
    "  --window-id ID  in X11 window ID, decimal or 0x hex; with --root as well (a\n"
    "                  daemon's preview gives both), in window ID\n"
    "  --fullscreen    full screen; any key, click or mouse move ends it\n"
    "  --help          show this help\n"
    "  --version       show the version\n"
    "\n"
    "With none of these it shows the fire in a window of its own, as torvex does.\n"
    "The options may also be spelt with one dash (-root, -window-id); -- ends them.\n"
    "In a given window it reads no input and runs until SIGTERM, SIGINT or SIGHUP,\n"
    "or until the window is destroyed.\n"
    "\n"
    "Exit status: 0 the window destroyed, or ended by input (--fullscreen or a window\n"
    "of its own), 1 no display or no such window, 2 bad usage. Stopped by signal N,\n"
    "it dies of that signal once the window is let go (a shell shows 128+N).\n";

enum class Where { own_window, root, window_id, full_screen };

// `window` counts only with Where::window_id. For Where::root it stays None, and main looks the
// window up in the environment.
struct Options {
  Where where = Where::own_window;
  Window window = None;
};

// parse relies on this not returning: after a failed check it goes straight on to use the value.
[[noreturn]] void bad_usage(const std::string& reason) {
  std::fprintf(stderr, "torvex-saver: %s (see torvex-saver --help)\n", reason.c_str());
  std::exit(2);
}

// An X11 resource ID as a screen-saver daemon writes one: decimal, or hex after 0x.
std::optional<Window> parse_window_id(std::string_view text) {
  int base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
    base = 16;
  }
  const std::string_view digits = base == 16 ? "0123456789abcdefABCDEF" : "0123456789";
  // stoull would take leading blanks and a sign, and throws on no digits or overflow, so the text
  // is checked first. Ten characters, even in hex, stay below 2^40 and cannot overflow. A bare
  // "0x" is empty by now and is refused.
  if (text.empty() || text.size() > 10 || text.find_first_not_of(digits) != text.npos)
    return std::nullopt;
  unsigned long long id = std::stoull(std::string(text), nullptr, base);
  // IDs are 29 bits; 0 is None.
  if (id == 0 || id > 0x1fffffff) return std::nullopt;
  return Window(id);
}

Options parse(int argc, char** argv) {
  bool root = false, full_screen = false;
  std::optional<Window> window;
  std::vector<std::string> seen;
  int i = 1;
  for (; i < argc; i++) {
    std::string arg = argv[i];
    if (arg == "--") {
      i++;
      break;
    }
    std::optional<std::string> value;
    // "--window-id=0x2a" becomes the option "--window-id" with the value "0x2a".
    if (size_t eq = arg.find('='); arg.starts_with("-") && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg.resize(eq);
    }
    // The daemons' hacks take their options with one dash as well as two.
    std::string name = arg.starts_with("--") ? arg.substr(1) : arg;
    if (name != "-window-id" && value) bad_usage(arg + " takes no value");
    if (name == "-help") {
      // The call must not return: "-help" would otherwise go on to the last branch below and be
      // handled as -window-id.
      hosts::print_and_exit("torvex-saver", usage_text);
    } else if (name == "-version") {
      hosts::print_and_exit("torvex-saver", std::string("torvex-saver ") + TORVEX_VERSION + "\n");
    } else if (name != "-root" && name != "-fullscreen" && name != "-window-id") {
      bad_usage("unknown option '" + arg + "'");
    }
    // Names are compared with one dash, so "-root --root" counts as a repeat.
    for (const std::string& s : seen) {
      if (s == name) bad_usage(arg + " is given more than once");
    }
    seen.push_back(name);
    if (name == "-root") {
      root = true;
    } else if (name == "-fullscreen") {
      full_screen = true;
    } else {
      // Without "=", the next argument is the value, whatever it looks like, and i steps past it.
      // "--window-id=" has a value, though an empty one, so it takes no further argument and
      // parse_window_id refuses it.
      if (!value) {
        if (i + 1 == argc) bad_usage(arg + " needs a window ID");
        value = argv[++i];
      }
      window = parse_window_id(*value);
      if (!window) bad_usage(arg + " wants a window ID, decimal or 0x hex, not '" + *value + "'");
    }
  }
  // i falls short of argc only after "--", where it stands at the first argument that follows.
  if (i < argc) bad_usage(std::string("'") + argv[i] + "': torvex-saver takes no operands");
  if (full_screen && (root || window)) bad_usage("--fullscreen with --root or --window-id");
  // A daemon's settings preview the hack with its own command line, --root included,
  // and the window of the preview after it: the window given wins.
  if (window) return {Where::window_id, *window};
  if (root) return {Where::root, None};
  return {full_screen ? Where::full_screen : Where::own_window, None};
}

}  // namespace

int main(int argc, char** argv) {
  Options options = parse(argc, argv);
  std::string why;
  std::unique_ptr<machine::Host> host;
  switch (options.where) {
    case Where::own_window: host = hosts::open_window_host(why, {.program = "torvex-saver"}); break;
    case Where::full_screen:
      host = hosts::open_window_host(why, {.saver = true, .program = "torvex-saver"});
      break;
    case Where::window_id: host = hosts::open_saver_host(options.window, why); break;
    case Where::root: {
      const char* given = std::getenv("XSCREENSAVER_WINDOW");
      std::optional<Window> window;
      // An empty variable counts as unset and leaves `window` without a value. One that is set but
      // unreadable ends the run instead of falling back to the root window.
      if (given && *given) {
        window = parse_window_id(given);
        if (!window) {
          std::fprintf(stderr, "torvex-saver: XSCREENSAVER_WINDOW is '%s', not a window ID\n",
                       given);
          return 1;
        }
      }
      host = hosts::open_saver_host(window, why);
      break;
    }
  }
  if (!host) {
    std::fprintf(stderr, "torvex-saver: %s\n", why.c_str());
    return 1;
  }
  int status = machine::Machine(*host).run(program::main);
  host.reset();  // closes the window, or lets the given one go
  // The process may die of the stop signal in here, and the host's destructor would then not run;
  // hence the reset above.
  return hosts::end_of_run(status);
}
