// The terminal host: the emulated monitor drawn in the terminal torvex runs in, keys
// read in raw mode.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "hosts/terminal/detect.h"
#include "hosts/terminal/encoder.h"
#include "hosts/terminal/replies.h"
#include "machine/host.h"

namespace hosts {

// Takes over the terminal on standard input and output, drawing with the encoder that
// suits it, or returns nullptr and says in `why` what is missing (no terminal, say).
std::unique_ptr<machine::Host> open_terminal_host(std::string& why);

// Given all the terminal has answered, the encoder to draw with from now on, or nullptr
// to keep the one there is.
using Rechoose = std::function<std::unique_ptr<Encoder>(const TerminalAnswers&)>;

// The same on the terminal at descriptors `in` (keys, settings) and `out` (pictures,
// size), drawing with `encoder`, the terminal having answered and been typed at as
// `detection` found; answers that come later go to `rechoose`, if given.
std::unique_ptr<machine::Host> open_terminal_session(int in, int out,
                                                     std::unique_ptr<Encoder> encoder,
                                                     Detection detection, std::string& why,
                                                     Rechoose rechoose = {});

}  // namespace hosts
