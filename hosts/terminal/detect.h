// Asking the terminal what it can draw (the queries and replies of replies.h): the
// queries written, the replies waited for and read with the terminal's settings set so
// that they come unechoed, and those settings as before afterwards.
#pragma once

#include <cstdint>
#include <string>

#include "hosts/terminal/replies.h"

namespace hosts {

// Asks the terminal at `in` and `out` what it can draw, waiting for the answers until
// `timeout_ns`; the terminal's settings are as before on return. Keys typed meanwhile
// are appended to `typed`.
TerminalAnswers ask_terminal(int in, int out, int64_t timeout_ns, bool ask_colour,
                             std::string& typed);

}  // namespace hosts
