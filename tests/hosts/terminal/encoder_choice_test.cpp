// Which encoder draws in a terminal, from what the environment says it shows and what
// the terminal answered at start-up.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "hosts/terminal/encoder_choice.h"
#include "hosts/terminal/half_blocks.h"
#include "hosts/terminal/kitty.h"
#include "hosts/terminal/sixel_encoder.h"
#include "hosts/terminal/space_cells.h"

namespace {

using hosts::ColourMode;
using hosts::EncoderChoice;
using hosts::TerminalAnswers;

// The answers that matter here: the graphics it draws, its 24-bit colour check.
TerminalAnswers answered(bool kitty, bool shared_memory, bool sixel, bool told_colour = false,
                         bool direct_colour = false) {
  // What is not set below keeps the struct's own initial value. Setting answered to true sets
  // these cases apart from the bare TerminalAnswers{} in the table, which stands for a terminal
  // that stayed silent.
  TerminalAnswers a;
  a.answered = true;
  a.kitty_graphics = kitty;
  a.kitty_shared_memory = shared_memory;
  a.sixel = sixel;
  // The two colour flags are read as a pair. Told and direct lifts an indexed256 environment to
  // direct; told but not direct leaves the environment's mode as it was, so direct stays direct;
  // not told leaves it too.
  a.told_colour = told_colour;
  a.direct_colour = direct_colour;
  return a;
}

struct ChoiceCase {
  const char* name;
  hosts::Capabilities capabilities;
  TerminalAnswers answers;
  // Fields left out of a row's braces take EncoderChoice's defaults and are still compared. The
  // kitty rows start from both colour modes yet expect the same default colours, so the
  // environment's mode must not leak into a kitty choice.
  EncoderChoice want;
};

const ChoiceCase choices[] = {
    {"kitty graphics through shared memory",
     {ColourMode::direct, true},
     answered(true, true, false),
     {EncoderChoice::kitty, true}},
    {"kitty graphics in the payload over ssh",
     {ColourMode::direct, true},
     answered(true, false, false),
     {EncoderChoice::kitty, false}},
    {"kitty graphics before sixel",
     {ColourMode::indexed256, false},
     answered(true, false, true),
     {EncoderChoice::kitty, false}},
    {"sixel", {ColourMode::indexed256, true}, answered(false, false, true), {EncoderChoice::sixel}},
    {"sixel in an ASCII locale",
     {ColourMode::indexed256, false},
     answered(false, false, true),
     {EncoderChoice::sixel}},
    {"half blocks in 24-bit colour as the environment says",
     {ColourMode::direct, true},
     answered(false, false, false),
     {EncoderChoice::half_blocks, false, ColourMode::direct}},
    {"half blocks in 256 colours",
     {ColourMode::indexed256, true},
     answered(false, false, false),
     {EncoderChoice::half_blocks, false, ColourMode::indexed256}},
    {"half blocks in 24-bit colour the terminal gave back",
     {ColourMode::indexed256, true},
     answered(false, false, false, true, true),
     {EncoderChoice::half_blocks, false, ColourMode::direct}},
    {"half blocks as the environment says where the terminal gave the nearest of 256",
     {ColourMode::direct, true},
     answered(false, false, false, true, false),
     {EncoderChoice::half_blocks, false, ColourMode::direct}},
    {"half blocks in 256 colours where the terminal gave the nearest of 256",
     {ColourMode::indexed256, true},
     answered(false, false, false, true, false),
     {EncoderChoice::half_blocks, false, ColourMode::indexed256}},
    {"half blocks in a terminal that answered nothing",
     {ColourMode::indexed256, true},
     TerminalAnswers{},
     {EncoderChoice::half_blocks, false, ColourMode::indexed256}},
    {"space cells in 256 colours in an ASCII locale",
     {ColourMode::indexed256, false},
     answered(false, false, false),
     {EncoderChoice::space_cells, false, ColourMode::indexed256}},
    {"space cells in 24-bit colour in an ASCII locale",
     {ColourMode::direct, false},
     answered(false, false, false),
     {EncoderChoice::space_cells, false, ColourMode::direct}},
    {"space cells in 24-bit colour the terminal gave back",
     {ColourMode::indexed256, false},
     answered(false, false, false, true, true),
     {EncoderChoice::space_cells, false, ColourMode::direct}},
};

class Choice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(Choice, FromCapabilitiesAndAnswers) {
  const ChoiceCase& c = GetParam();
  EncoderChoice got = hosts::choose_encoder(c.capabilities, c.answers);
  // Comparing field by field makes a failure show which part of the choice went wrong.
  EXPECT_EQ(got.kind, c.want.kind);
  EXPECT_EQ(got.shared_memory, c.want.shared_memory);
  EXPECT_EQ(got.colours, c.want.colours);
}

// GoogleTest takes only letters, digits and underscores in a parameter's name, so "half blocks in
// 24-bit colour" becomes "half_blocks_in_24_bit_colour". Names must stay distinct after this: two
// rows differing only in punctuation would collide, and duplicates are refused.
std::string case_name(const testing::TestParamInfo<ChoiceCase>& p) {
  std::string name;
  for (const char* c = p.param.name; *c; c++) {
    // Plain range checks don't depend on the locale or on whether char is signed, as isalnum
    // would.
    bool alnum = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
    name += alnum ? *c : '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Terminals, Choice, testing::ValuesIn(choices), case_name);

TEST(Choice, MakesTheEncoderChosen) {
  // Only the kind varies here; shared memory stays off, so the kitty encoder made is the one that
  // sends its pixels in the payload.
  auto made = [](EncoderChoice::Kind kind) {
    return hosts::make_encoder(EncoderChoice{kind, false, ColourMode::direct});
  };
  // dynamic_cast gives null for an encoder of another class, which fails the check. The temporary
  // owner lives to the end of the full expression, so the raw pointer is still valid during the
  // cast but must not be kept.
  EXPECT_TRUE(dynamic_cast<hosts::KittyEncoder*>(made(EncoderChoice::kitty).get()));
  EXPECT_TRUE(dynamic_cast<hosts::SixelEncoder*>(made(EncoderChoice::sixel).get()));
  EXPECT_TRUE(dynamic_cast<hosts::HalfBlocks*>(made(EncoderChoice::half_blocks).get()));
  EXPECT_TRUE(dynamic_cast<hosts::SpaceCells*>(made(EncoderChoice::space_cells).get()));
}

}  // namespace
