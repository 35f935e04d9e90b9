#include "display/host/terminal.h"

namespace display {

std::unique_ptr<Host> open_terminal_host(std::string& why) {
  why = "the terminal host is not built yet";
  return nullptr;
}

}  // namespace display
