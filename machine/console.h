// The DOS console's input: a queue of bytes as the BIOS and DOS deliver keys.
//
// A key with a character is one byte (Enter 13, Esc 27, Ctrl+A 1 ...); an extended key
// (arrows, F1 to F12, Home, Del ...) is a 0 followed by its scan code; a modifier on its
// own gives nothing. A console break (Ctrl+C, Ctrl+Break) is not a byte but a request
// that DOS acts on when the program next asks whether a key is waiting and the break is
// next in the queue: keys typed before it are read first, first in, first out.
#pragma once

#include <cstdint>
#include <deque>

namespace machine {

class Console {
 public:
  void push(uint8_t byte) { queue_.push_back(byte); }
  // An extended key: 0, then its scan code.
  void push_extended(uint8_t scan_code) {
    queue_.push_back(0);
    queue_.push_back(scan_code);
  }
  // The break, in its place after the keys queued so far.
  void request_break() { queue_.push_back(break_mark); }
  // Moves everything queued in `from` behind what is queued here, in order.
  void take(Console& from) {
    queue_.insert(queue_.end(), from.queue_.begin(), from.queue_.end());
    from.queue_.clear();
  }

  // A byte is next.
  bool waiting() const { return !queue_.empty() && queue_.front() != break_mark; }
  // Takes the next byte; only when one is waiting.
  uint8_t read() {
    auto b = uint8_t(queue_.front());
    queue_.pop_front();
    return b;
  }
  // Takes the break if it is next.
  bool consume_break() {
    if (queue_.empty() || queue_.front() != break_mark) return false;
    queue_.pop_front();
    return true;
  }

 private:
  static constexpr uint16_t break_mark = 0x100;  // no byte is this
  std::deque<uint16_t> queue_;
};

}  // namespace machine
