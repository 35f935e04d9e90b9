// torvex: the fire on the best host this computer offers, a window where a display
// server is reachable, else the terminal. The command line is ignored.
#include <cstdio>
#include <memory>
#include <string>

#include "display/host/terminal.h"
#include "display/host/window.h"
#include "display/machine.h"
#include "torvex.h"

int main() {
  std::string why_window, why_terminal;
  std::unique_ptr<display::Host> host = display::open_window_host(why_window);
  if (!host) host = display::open_terminal_host(why_terminal);
  if (!host) {
    std::fprintf(stderr, "torvex: nowhere to show the fire: %s; %s\n", why_window.c_str(),
                 why_terminal.c_str());
    return 1;
  }
  display::Machine machine(*host);
  display::attach(&machine);
  int status = 0;
  try {
    program::main();
  } catch (const display::Halt& halt) {
    status = halt.status;
  }
  display::attach(nullptr);
  host.reset();  // closes the window or gives the terminal back
  return status;
}
