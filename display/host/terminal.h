// The terminal host: the emulated monitor drawn with half-block characters in 24-bit
// (or 256-colour) terminal colours, keys read in raw mode.
#pragma once

#include <memory>
#include <string>

#include "display/host.h"

namespace display {

// Takes over the terminal on standard input and output, or returns nullptr and says in
// `why` what is missing (no terminal, say).
std::unique_ptr<Host> open_terminal_host(std::string& why);

}  // namespace display
