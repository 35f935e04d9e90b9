// torvex: the fire on the best host this computer offers, a window where a display
// server is reachable, else the terminal; a build without the window host (no SDL2 or
// X11 where it was built) has the terminal alone. The command line is ignored.
#include <cstdio>
#include <memory>
#include <string>

#include "hosts/terminal/session.h"
#ifdef TORVEX_HAS_WINDOW
#include "hosts/window/window.h"
#endif
#include "machine/machine.h"
#include "program/torvex.h"

int main() {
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
  return status;
}
