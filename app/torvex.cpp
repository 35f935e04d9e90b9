// torvex: the fire on the best host this computer offers, a window where a display
// server is reachable, else the terminal; a build without the window host (no SDL2 or
// X11 where it was built) has the terminal alone. The command line is ignored but for
// --help and --version.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "hosts/shared/process_end.h"
#include "hosts/terminal/session.h"
#ifdef TORVEX_HAS_WINDOW
#include "hosts/window/window.h"
#endif
#include "machine/machine.h"
#include "program/torvex.h"

namespace {

constexpr std::string_view usage_text =
    "usage: torvex\n"
    "\n"
    "Shows the fire: in a window where a display server is reachable, else in the\n"
    "terminal. Any key ends it.\n"
    "\n"
    "  --help     show this help\n"
    "  --version  show the version\n"
    "\n"
    "Other arguments, and all after --, are ignored.\n"
    "Exit status: 0 ended by a key or the window closed, 1 nowhere to show the fire,\n"
    "130 the console break (Ctrl+C). Stopped by signal N, it dies of that signal once\n"
    "the window is closed or the terminal given back (a shell shows 128+N).\n";

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; i++) {
    std::string_view arg = argv[i];
    if (arg == "--") break;
    if (arg == "--help") hosts::print_and_exit("torvex", usage_text);
    if (arg == "--version") hosts::print_and_exit("torvex", "torvex " TORVEX_VERSION "\n");
  }
  std::string why_window = "no window host in this build", why_terminal;
  std::string missed;  // the display named, when no window opened on it
  std::unique_ptr<machine::Host> host;
#ifdef TORVEX_HAS_WINDOW
  host = hosts::open_window_host(why_window);
  if (!host) missed = hosts::named_display();
#endif
  if (!host) {
    host = hosts::open_terminal_host(why_terminal);
    // Said before the terminal is taken, so it is still there when the fire has gone.
    if (host && !missed.empty()) {
      std::fprintf(stderr, "torvex: %s; drawing in the terminal\n", why_window.c_str());
    }
  }
  if (!host) {
    std::fprintf(stderr, "torvex: nowhere to show the fire: %s; %s\n", why_window.c_str(),
                 why_terminal.c_str());
    return 1;
  }
  int status = machine::Machine(*host).run(program::main);
  host.reset();  // closes the window or gives the terminal back
  return hosts::end_of_run(status);
}
