// Asking the terminal what it can draw (the queries and replies of replies.h): the
// queries written, the replies waited for and read with the terminal's settings set so
// that they come unechoed, and those settings as before afterwards.
//
// The answers are waited for until DA1's, which the terminal gives after all the others:
// over a slow link that is a round trip, not a fixed time. A terminal that has not
// answered DA1 by the time given may yet do so; what comes later is the session's to
// read (session.h), the beginning of a reply read meanwhile with it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "hosts/terminal/replies.h"

namespace hosts {

// What to ask.
struct Questions {
  bool kitty = true;          // kitty graphics: not inside a multiplexer
  bool shared_memory = true;  // kitty graphics from shared memory: on this machine only
  bool colour = true;         // the 24-bit colour check
};

// What the asking found.
struct Detection {
  TerminalAnswers answers;
  InputFilter input;  // the keys typed meanwhile, and any reply not yet whole
  // A key was typed before DA1's answer came: the answers are on their way.
  bool cut_short() const { return !answers.answered && !input.keys().empty(); }
  int64_t asked = 0;       // when the queries were written (monotonic_ns)
  int64_t round_trip = 0;  // from then to DA1's answer read; 0 if none came
  // The shared memory object the terminal was asked to read, left for it to read and
  // unlink while its answer is owed ("" when there is none or it answered).
  std::string probe;
};

// Asks the terminal at `in` and `out` what it can draw, waiting for the answers until
// DA1's, a key or `timeout_ns`; the terminal's settings are as before on return.
Detection ask_terminal(int in, int out, int64_t timeout_ns, const Questions& questions);

// Whether `reply` is the terminal's answer to the probe of shared memory.
bool answers_probe(const Reply& reply);

// The probe's object gone, once answered or no longer waited for.
void release_probe(std::string& probe);

// Waits up to `left` nanoseconds for the terminal at `in` to send, then reads a block
// of what it sent (at most `size` bytes): the bytes read; 0 where nothing came in time,
// or the terminal hung up; -1 where a signal cut the wait or the read short, or a
// descriptor that does not block had nothing after all (the caller looks at its clock
// again).
ssize_t read_within(int in, int64_t left, char* block, size_t size);

}  // namespace hosts
