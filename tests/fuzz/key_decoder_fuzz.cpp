// Whatever bytes a terminal sends, the key decoder gives the console well-formed keys: a
// 0 is always followed at once by a scan code of the PC's keyboard, no break comes
// between them, a cut-off sequence is held only for a bounded number of bytes, and after
// a flush nothing is held. A bracketed paste gives nothing until it ends and then one
// key at most, however long it is. The input is cut into reads, each fed a byte at a
// time with more to come but the last; between reads the rest of a sequence may be given
// up on.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "hosts/terminal/keys.h"
#include "machine/pc_keys.h"

namespace {

// The most a decoder may hold, counted as the console bytes it gives when the rest
// never comes: the longest key sequence a terminal sends is far shorter.
constexpr int most_held = 64;

// The scan codes the PC's keyboard gives after a 0.
const std::array<bool, 256> scan_codes = [] {
  namespace sc = machine::scan_code;
  std::array<bool, 256> is{};
  for (uint8_t s : {sc::ctrl_at, sc::back_tab, sc::home, sc::up, sc::page_up, sc::left, sc::right,
                    sc::end, sc::down, sc::page_down, sc::insert, sc::del}) {
    is[s] = true;
  }
  for (int n = 1; n <= 12; n++) is[machine::function_key(n)] = true;
  for (char32_t c = 0x20; c < 0x7F; c++) {
    if (std::optional<uint8_t> s = machine::alt_scan_code(c)) is[*s] = true;
  }
  return is;
}();

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "key decoder: %s\n", what);
  std::abort();
}

// Takes everything from the console and checks that it is whole keys; returns the
// number of bytes (a break counted as one).
int check(machine::Console& console) {
  int bytes = 0;
  for (;;) {
    if (console.consume_break()) {
      bytes++;
      continue;
    }
    if (!console.waiting()) return bytes;
    bytes++;
    if (console.read() != 0) continue;
    if (!console.waiting()) fault("a 0 without a scan code after it");
    if (!scan_codes[console.read()]) fault("a 0 followed by no scan code of the keyboard");
    bytes++;
  }
}

// What the decoder holds, by what it would give if the rest never came.
void check_held(const hosts::KeyDecoder& decoder) {
  if (!decoder.holding()) return;
  hosts::KeyDecoder given_up = decoder;
  machine::Console console;
  given_up.flush(console);
  if (check(console) > most_held) fault("holds a sequence without end");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  machine::Console console;
  hosts::KeyDecoder decoder;
  while (input.remaining_bytes() > 0) {
    std::string read = input.ConsumeRandomLengthString(4096);
    for (size_t i = 0; i < read.size(); i++) {
      const bool pasting = decoder.pasting();
      decoder.feed(read[i], i + 1 < read.size(), console);
      const int given = check(console);
      if (pasting && decoder.pasting() && given > 0) fault("a key in the midst of a paste");
      if (pasting && !decoder.pasting() && given > 2) fault("a paste gives more than one key");
      check_held(decoder);
    }
    if (input.ConsumeBool()) {
      const bool pasting = decoder.pasting();
      decoder.flush(console);
      const int given = check(console);
      if (pasting && given > 2) fault("a paste cut off gives more than one key");
      if (decoder.holding()) fault("holds bytes after a flush");
    }
  }
  return 0;
}
