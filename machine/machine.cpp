#include "machine/machine.h"

#include "machine/pc.h"

namespace machine {

namespace {

Machine* current = nullptr;

// Status register bits.
constexpr uint8_t vertical_retrace = 0x08;

// Nanoseconds from `now` to the next change of the retrace bit.
int64_t next_edge(int64_t now) {
  int64_t line = line_at(now);
  int64_t in_refresh = line % lines_per_refresh;
  int64_t base = line - in_refresh;
  int64_t edge;
  if (in_refresh < retrace_first_line) {
    edge = base + retrace_first_line;
  } else if (in_refresh < retrace_first_line + retrace_lines) {
    edge = base + retrace_first_line + retrace_lines;
  } else {
    edge = base + lines_per_refresh + retrace_first_line;
  }
  return line_start_ns(edge);
}

}  // namespace

Attach::Attach(Machine& machine) : before_(current) { current = &machine; }

Attach::~Attach() { current = before_; }

int Machine::run(void (*program)()) {
  Attach attached(*this);
  try {
    program();
  } catch (const Halt& halt) {
    if (mode_ == 0x13) host_.stopped(screen());
    return halt.status;
  }
  return 0;
}

Screen Machine::screen() const { return Screen{video_memory_.data(), &dac_.entries(), retraces_}; }

void Machine::catch_up(int64_t now) {
  int64_t line = line_at(now);
  int64_t begun =
      line < retrace_first_line ? 0 : (line - retrace_first_line) / lines_per_refresh + 1;
  if (begun <= retraces_) return;
  // Retraces the program did not look at showed the same picture: one present covers them.
  retraces_ = begun;
  if (mode_ == 0x13) host_.present(screen());
}

uint8_t Machine::status_at(int64_t now) const {
  int64_t in_refresh = line_at(now) % lines_per_refresh;
  bool retrace =
      in_refresh >= retrace_first_line && in_refresh < retrace_first_line + retrace_lines;
  return retrace ? vertical_retrace : 0;
}

void Machine::set_mode(uint8_t mode) {
  catch_up(host_.now());
  Screen before = screen();
  if (mode == 0x13) {
    video_memory_.fill(0);
    dac_.load(default_palette());
  }
  if (mode_ == 0x13 && mode != 0x13) host_.mode_changed(mode, before);
  mode_ = mode;
  if (mode == 0x13) host_.mode_changed(mode, screen());
}

void Machine::outp(uint16_t port, uint8_t value) {
  if (port == 0x3C8) dac_.write_index(value);
  if (port == 0x3C9) dac_.write_data(value);
}

uint8_t Machine::inp(uint16_t port) {
  if (port != 0x3DA) return 0xFF;  // nothing else answers on this bus
  int64_t now = host_.now();
  catch_up(now);
  uint8_t status = status_at(now);
  // A poll that would read the same value again sleeps until the bit changes; a poll
  // loop cannot tell, and no core burns. The read returns what the bit became at that
  // edge, however late the sleep ended: a polling CPU would have caught the 64 us of
  // retrace that a real-time host may oversleep.
  if (status == last_status_) {
    int64_t edge = next_edge(now);
    host_.wait_until(edge);
    catch_up(host_.now());
    status = status_at(edge);
  }
  last_status_ = status;
  return status;
}

int Machine::kbhit() {
  host_.pump(console_);
  // DOS's default break action: the program ends where it stands.
  if (console_.consume_break()) throw Halt{130};
  return console_.waiting() ? 0xFF : 0;
}

int Machine::getch() {
  host_.pump(console_);
  while (!console_.waiting()) {
    // DOS function 07h does not check for a break: one ahead of the key is passed over.
    if (console_.consume_break()) continue;
    host_.wait_until(host_.now() + 10'000'000);
    host_.pump(console_);
  }
  return console_.read();
}

}  // namespace machine

namespace pc {

void set_mode(uint8_t mode) { machine::current->set_mode(mode); }
void outp(uint16_t port, uint8_t value) { machine::current->outp(port, value); }
uint8_t inp(uint16_t port) { return machine::current->inp(port); }
int kbhit() { return machine::current->kbhit(); }
int getch() { return machine::current->getch(); }
uint8_t* video_memory() { return machine::current->video_memory(); }

}  // namespace pc
