// The emulated PC: the VGA adapter with its video memory and the DOS console, on one
// host. The pc:: operations of machine/pc.h act on the machine that is running.
#pragma once

#include <array>
#include <cstdint>

#include "machine/console.h"
#include "machine/host.h"
#include "machine/vga.h"

namespace machine {

class Machine {
 public:
  explicit Machine(Host& host) : host_(host) {}
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Runs `program` on this machine and returns the process's exit status: 0 when it
  // returned, or the status of the Halt that stopped it, after telling the host (in
  // graphics mode) what the monitor showed. The pc:: operations act on this machine
  // until it returns, whichever way it ends.
  int run(void (*program)());

  void set_mode(uint8_t mode);
  void outp(uint16_t port, uint8_t value);
  uint8_t inp(uint16_t port);
  int kbhit();
  int getch();
  uint8_t* video_memory() { return video_memory_.data(); }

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
  // The 64 KiB segment at A000h; aligned for block copies.
  alignas(64) std::array<uint8_t, 65536> video_memory_{};
  Dac dac_;
  Console console_;
  uint8_t mode_ = 0x03;  // the PC starts in text mode
  int64_t retraces_ = 0;
  int last_status_ = -1;
};

// Makes a machine the one the pc:: operations act on while it lives, for code that
// drives the program's stages one by one (tests, benchmarks); the one before comes back
// after.
class Attach {
 public:
  explicit Attach(Machine& machine);
  ~Attach();
  Attach(const Attach&) = delete;
  Attach& operator=(const Attach&) = delete;

 private:
  Machine* before_;
};

}  // namespace machine
