// The DOS console's input: a queue of bytes as the BIOS and DOS deliver keys.
//
// A key with a character is one byte (Enter 13, Esc 27, Ctrl+A 1 ...); an extended key
// (arrows, F1 to F12, Home, Del ...) is a 0 followed by its scan code; a modifier on its
// own gives nothing. A console break (Ctrl+C, Ctrl+Break) is not a byte but a request
// that DOS acts on when the program next asks whether a key is waiting.
#pragma once

#include <cstdint>
#include <deque>

namespace machine {

class Console {
 public:
  void push(uint8_t byte) { bytes_.push_back(byte); }
  // An extended key: 0, then its scan code.
  void push_extended(uint8_t scan_code) {
    bytes_.push_back(0);
    bytes_.push_back(scan_code);
  }
  bool waiting() const { return !bytes_.empty(); }
  uint8_t read() {
    uint8_t b = bytes_.front();
    bytes_.pop_front();
    return b;
  }
  void request_break() { break_ = true; }
  bool consume_break() {
    bool b = break_;
    break_ = false;
    return b;
  }

 private:
  std::deque<uint8_t> bytes_;
  bool break_ = false;
};

}  // namespace machine
