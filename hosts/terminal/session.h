// The terminal host: the emulated monitor drawn in the terminal torvex runs in, keys
// read in raw mode.
#pragma once

#include <memory>
#include <string>

#include "hosts/terminal/encoder.h"
#include "hosts/terminal/replies.h"
#include "machine/host.h"

namespace hosts {

// Takes over the terminal on standard input and output, drawing with the encoder that
// suits it, or returns nullptr and says in `why` what is missing (no terminal, say).
std::unique_ptr<machine::Host> open_terminal_host(std::string& why);

// The same on the terminal at descriptors `in` (keys, settings) and `out` (pictures,
// size), drawing with `encoder`, the terminal having given `answers` and `typed` been
// typed meanwhile.
std::unique_ptr<machine::Host> open_terminal_session(int in, int out,
                                                     std::unique_ptr<Encoder> encoder,
                                                     const TerminalAnswers& answers,
                                                     std::string typed, std::string& why);

}  // namespace hosts
