// The desktop host: an SDL2 window that shows the emulated monitor in real time.
#pragma once

#include <memory>
#include <string>

#include "machine/host.h"

namespace hosts {

// Opens the window, or returns nullptr and says in `why` what is missing (no display
// server reachable, say).
std::unique_ptr<machine::Host> open_window_host(std::string& why);

}  // namespace hosts
