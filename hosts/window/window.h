// The desktop host: an SDL2 window that shows the emulated monitor in real time.
#pragma once

#include <memory>
#include <string>

#include "machine/host.h"

namespace hosts {

struct WindowOptions {
  // A screen saver's window: full screen with the pointer hidden, the display's own
  // screen saver left free to start, and any key, click or mouse move ends the run
  // (status 0) instead of reaching the program. The pointer settling in the first
  // second is not a move.
  bool saver = false;
  // The program that runs, as its messages name it.
  const char* program = "torvex";
};

// Opens the window, or returns nullptr and says in `why` what is missing (no display
// server reachable, say); where a display is named, which one and why it would not do.
std::unique_ptr<machine::Host> open_window_host(std::string& why, WindowOptions options = {});

// The display the environment names for the window ("display :0", "Wayland display
// wayland-0", or both), or "" for none.
std::string named_display();

}  // namespace hosts
