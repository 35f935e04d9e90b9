/*
 * Choosing and building are separate steps: the terminal's answers become a small comparable
 * value, and an encoder is built from that value alone.
 */
#include "hosts/terminal/encoder_choice.h"

#include "hosts/terminal/half_blocks.h"
#include "hosts/terminal/kitty.h"
#include "hosts/terminal/sixel_encoder.h"
#include "hosts/terminal/space_cells.h"

namespace hosts {

EncoderChoice choose_encoder(const Capabilities& capabilities, const TerminalAnswers& answers) {
  // An OK for shared memory counts only together with one for kitty graphics itself.
  if (answers.kitty_graphics) return {EncoderChoice::kitty, answers.kitty_shared_memory};
  // Colours keep their default here, so sixel choices compare equal whatever the environment says.
  if (answers.sixel) return {EncoderChoice::sixel};
  // A terminal that gives the 24-bit colours back as they were set takes them.
  ColourMode colours =
      answers.told_colour && answers.direct_colour ? ColourMode::direct : capabilities.colours;
  // The false fills shared_memory, which precedes colours in the aggregate.
  return {capabilities.utf8 ? EncoderChoice::half_blocks : EncoderChoice::space_cells, false,
          colours};
}

std::unique_ptr<Encoder> make_encoder(const EncoderChoice& choice) {
  switch (choice.kind) {
    case EncoderChoice::kitty: return std::make_unique<KittyEncoder>(choice.shared_memory);
    case EncoderChoice::sixel: return std::make_unique<SixelEncoder>();
    case EncoderChoice::half_blocks: return std::make_unique<HalfBlocks>(choice.colours);
    case EncoderChoice::space_cells: return std::make_unique<SpaceCells>(choice.colours);
  }
  // Reached only by a kind outside the enumerators.
  return nullptr;
}

}  // namespace hosts
