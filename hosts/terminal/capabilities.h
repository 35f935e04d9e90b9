// What a terminal can show, as it and the locale say of themselves: how many colours,
// and whether characters beyond ASCII.
//
// Colours: 24-bit where COLORTERM says so (truecolor, 24bit), inside tmux ($TMUX set:
// tmux takes 24-bit codes and turns them into what its own terminal shows), or where
// TERM names a terminal known to take them; 256 under GNU screen (TERM=screen* outside
// tmux), which shows no 24-bit codes whatever COLORTERM it inherited, and anywhere else.
// A terminal whose terminfo entry has no colours (dumb, vt100) cannot show the picture.
// Characters: beyond ASCII only when the locale's character set is UTF-8; the terminal
// shows bytes in that set.
// Inside tmux or GNU screen the terminal torvex talks to is the multiplexer; under ssh
// it is on another machine (SSH_CONNECTION, SSH_CLIENT or SSH_TTY set).
#pragma once

#include <optional>
#include <string>

#include "hosts/terminal/colour_mode.h"

namespace hosts {

// What the environment says of the terminal.
struct TerminalFacts {
  std::string term;       // $TERM, "" when unset
  std::string colorterm;  // $COLORTERM
  bool in_tmux = false;   // $TMUX is set
  std::string codeset;    // the character set of the locale for characters (LC_CTYPE)
  // The colours of TERM's terminfo entry: none when there is no entry; 0 when the entry
  // gives no colours.
  std::optional<int> terminfo_colours;
  bool over_ssh = false;  // the environment of an ssh login
};

// Reads the facts: the environment, the locale it names (LC_ALL, LC_CTYPE, LANG) and
// the terminfo entry of TERM.
TerminalFacts terminal_facts();

struct Capabilities {
  ColourMode colours;
  bool utf8;  // characters beyond ASCII show
  // The colours are certain: the terminal's own answer to whether it shows 24-bit colour
  // does not change them (GNU screen may pass that question on to the terminal it runs
  // in, which would answer for itself, but shows no 24-bit codes).
  bool colours_certain = false;
  bool multiplexer = false;  // tmux or GNU screen
  bool same_machine = true;  // the terminal runs on this machine, as far as is known
};

// What the terminal can show, or nothing when it cannot show the picture, with `why`.
std::optional<Capabilities> capabilities(const TerminalFacts& facts, std::string& why);

}  // namespace hosts
