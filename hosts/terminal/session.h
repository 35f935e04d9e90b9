// The terminal host: the emulated monitor drawn in the terminal torvex runs in, keys
// read in raw mode.
#pragma once

#include <functional>
#include <memory>
#include <optional>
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

// The host's own descriptors of the terminal, on which keys and answers are read and
// pictures written without blocking: a picture waits while the terminal is stalled, and
// a read after poll found input cannot hang where the process was stopped in between
// and the shell read that input meanwhile (and made its file blocking again, as
// readline does).
struct TerminalLine {
  int keys = -1;
  int pictures = -1;  // the same descriptor as keys, or a duplicate of `out`
  // Duplicates of the shell's files: non-blocking only while the terminal is taken.
  bool shared() const { return keys != pictures; }
};

// Opens them for the terminal at descriptors `in` and `out`, or says in `why` why not.
std::optional<TerminalLine> open_terminal_line(int in, int out, std::string& why);

// The same on the terminal at descriptors `in` (settings) and `out` (size, and what is
// written on taking it and giving it back), reading and drawing on `line` (which it
// closes) with `encoder`, the terminal having answered and been typed at as `detection`
// found; answers that come later go to `rechoose`, if given.
std::unique_ptr<machine::Host> open_terminal_session(int in, int out, TerminalLine line,
                                                     std::unique_ptr<Encoder> encoder,
                                                     Detection detection, std::string& why,
                                                     Rechoose rechoose = {});

}  // namespace hosts
