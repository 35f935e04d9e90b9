// The screen-saver host: the emulated monitor in an X11 window that another program
// made (a screen-saver daemon's, or the root window), in real time.
#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <optional>
#include <string>

#include "machine/host.h"

namespace hosts {

// Opens the display named by DISPLAY and the host on `window` of it, or on the root
// window of its default screen when none is given; or returns nullptr and says in `why`
// what failed (no display server, no such window, a visual it cannot draw).
std::unique_ptr<machine::Host> open_saver_host(std::optional<Window> window, std::string& why);

}  // namespace hosts
