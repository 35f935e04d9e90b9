// Which encoder draws in a terminal, from what the environment says it can show
// (capabilities.h) and what the terminal answered (replies.h): kitty graphics where it
// answered the graphics query, else sixel where its device attributes name them, else
// cells in colour, 24-bit where it gave the 24-bit colours of the check back as set and
// otherwise as the environment says, in half blocks where characters beyond ASCII show
// and in coloured spaces where they do not.
#pragma once

#include <memory>

#include "hosts/terminal/capabilities.h"
#include "hosts/terminal/colour_mode.h"
#include "hosts/terminal/encoder.h"
#include "hosts/terminal/replies.h"

namespace hosts {

struct EncoderChoice {
  enum Kind { kitty, sixel, half_blocks, space_cells };
  Kind kind;
  bool shared_memory = false;               // kitty: the pixels through shared memory
  ColourMode colours = ColourMode::direct;  // half blocks and space cells; else direct
  bool operator==(const EncoderChoice&) const = default;
};

EncoderChoice choose_encoder(const Capabilities& capabilities, const TerminalAnswers& answers);

// The encoder chosen.
std::unique_ptr<Encoder> make_encoder(const EncoderChoice& choice);

}  // namespace hosts
