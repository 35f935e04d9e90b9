// torvex: the fire on the best host this computer offers, a window where a display
// server is reachable, else the terminal. The command line is ignored.
#include <cstdio>
#include <memory>
#include <string>

#include "hosts/terminal/terminal.h"
#include "hosts/window/window.h"
#include "machine/machine.h"
#include "torvex.h"

int main() {
  std::string why_window, why_terminal;
  std::unique_ptr<machine::Host> host = hosts::open_window_host(why_window);
  if (!host) host = hosts::open_terminal_host(why_terminal);
  if (!host) {
    std::fprintf(stderr, "torvex: nowhere to show the fire: %s; %s\n", why_window.c_str(),
                 why_terminal.c_str());
    return 1;
  }
  int status = machine::Machine(*host).run(program::main);
  host.reset();  // closes the window or gives the terminal back
  return status;
}
