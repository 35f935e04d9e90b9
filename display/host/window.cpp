/*
 * Opening always fails here: the caller gets nullptr and the reason in `why`.
 */
#include "display/host/window.h"

namespace display {

std::unique_ptr<Host> open_window_host(std::string& why) {
  why = "the window host is not built yet";
  return nullptr;
}

}  // namespace display
