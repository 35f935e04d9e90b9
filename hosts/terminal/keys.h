// Keys from a terminal in raw mode, as the PC's console delivers them.
//
// A terminal sends a key as one byte (a character, a control code), as UTF-8, or as an
// escape sequence: CSI (ESC [ parameters final), SS3 (ESC O letter) or ESC before a key
// held with Alt. The decoder turns each into the console bytes of the same key on a PC:
// the character's byte (code page 437 above 127, a stand-in byte for a character the
// code page lacks or a byte that is no UTF-8), or 0 and the BIOS scan code for an
// extended key. Ctrl+C is the console break. A sequence is taken whole, so no half of
// one is ever left as keys of its own.
//
// A paste, in a terminal in bracketed paste mode, comes between ESC [ 200 ~ and
// ESC [ 201 ~: it is one act of the user, and one key, that of its first character (as
// it would be typed; none for an empty paste), given when the paste has ended. The rest
// of its text is taken and dropped, however long, holding only its first bytes.
#pragma once

#include <string>

#include "machine/console.h"

namespace hosts {

class KeyDecoder {
 public:
  // Decodes the next byte the terminal sent; `more` says whether the terminal has
  // already sent further bytes. An Esc with nothing after it is the Esc key at once; any
  // other sequence cut off waits for the rest. A byte can end more than one key: one
  // that breaks off a sequence ends it and is then a key of its own.
  void feed(char byte, bool more, machine::Console& console);

  // The rest of a cut-off sequence did not come: what was held counts as keys typed.
  void flush(machine::Console& console);

  // Inside a key: the bytes fed so far do not end on a whole one (or a paste's end has
  // not come yet).
  bool holding() const { return !held_.empty() || pasting_; }
  // Inside a paste.
  bool pasting() const { return pasting_; }

 private:
  void paste(char byte, machine::Console& console);
  // The paste is over: its key.
  void end_paste(machine::Console& console);

  std::string held_;
  bool pasting_ = false;
  std::string pasted_;       // the paste's first bytes (its end among them, if short)
  size_t pasted_bytes_ = 0;  // in the paste so far, its end included
  size_t end_seen_ = 0;      // bytes of the paste's end seen last
};

}  // namespace hosts
