// The seam between the emulated PC and the computer it runs on.
//
// A host keeps time (real or virtual), shows what the monitor would show, and turns the
// person's keys into console bytes. Each host is a folder of its own in hosts/.
//
// A Screen handed to a host points into the running machine and holds only for the
// call that hands it over; a host that needs the picture later keeps a ScreenCopy
// (machine/vga.h).
#pragma once

#include <cstdint>

#include "machine/console.h"
#include "machine/vga.h"

namespace machine {

// Thrown by the machine (or a host) to stop the program from outside: the console
// break, a closed window, a signal. `status` is the process's exit status.
struct Halt {
  int status;
};

class Host {
 public:
  virtual ~Host() = default;

  // Nanoseconds since the machine was switched on.
  virtual int64_t now() = 0;

  // Returns at time `t` or soon after: sleeps on a real clock, jumps a virtual one.
  // May throw Halt.
  virtual void wait_until(int64_t t) = 0;

  // Moves what the person typed since the last call into the console. May throw Halt.
  virtual void pump(Console& console) = 0;

  // A retrace has begun: `screen` is what the monitor showed in the refresh before it.
  virtual void present(const Screen& screen) = 0;

  // The program set a display mode: 13h graphics (screen cleared) or 03h text. `screen`
  // is what the monitor showed up to the switch.
  virtual void mode_changed(uint8_t mode, const Screen& screen) = 0;

  // The program was stopped from outside (a Halt) in graphics mode, with `screen` on
  // the monitor.
  virtual void stopped(const Screen&) {}
};

}  // namespace machine
