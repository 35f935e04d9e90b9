// The emulated PC: the VGA adapter and the DOS console on one host. The pc:: operations
// of display/pc.h act on the machine attached last.
#pragma once

#include <cstdint>

#include "display/console.h"
#include "display/host.h"
#include "display/vga.h"

namespace display {

class Machine {
 public:
  explicit Machine(Host& host) : host_(host) {}

  void set_mode(uint8_t mode);
  void outp(uint16_t port, uint8_t value);
  uint8_t inp(uint16_t port);
  int kbhit();
  int getch();

  uint8_t mode() const { return mode_; }
  const Dac& dac() const { return dac_; }
  Console& console() { return console_; }
  // Video memory through the DAC as it stands now.
  Screen screen() const;

 private:
  // Tells the host of every retrace that has begun since the last look.
  void catch_up(int64_t now);
  uint8_t status_at(int64_t now) const;

  Host& host_;
  Dac dac_;
  Console console_;
  uint8_t mode_ = 0x03;  // the PC starts in text mode
  int64_t retraces_ = 0;
  int last_status_ = -1;
};

// Makes `machine` the PC that the pc:: operations act on (nullptr: none).
void attach(Machine* machine);

}  // namespace display
