// Whatever bytes a terminal sends, the reply parser takes them apart without fault: every
// byte ends up a key, held, or in a reply; what is held never grows past the longest
// reply, a flush leaves nothing held, and every reply it completes is one the answers
// can take. The input is fed a byte at a time; now and then the beginning held is
// given up on, as the session does when nothing more comes.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "hosts/terminal/replies.h"

namespace {

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "reply parser: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  hosts::InputFilter filter;
  hosts::TerminalAnswers answers;
  size_t fed = 0, in_replies = 0;
  while (input.remaining_bytes() > 0) {
    std::string read = input.ConsumeRandomLengthString(4096);
    for (char byte : read) {
      size_t before = filter.keys().size() + filter.held().size();
      hosts::Reply reply;
      fed++;
      if (filter.feed(byte, reply)) {
        if (reply.numbers.empty()) fault("a reply without the number its answer reads");
        answers.take(reply);
        in_replies += before + 1 - filter.keys().size() - filter.held().size();
      }
      if (filter.held().size() > hosts::longest_reply) fault("holds more than the longest reply");
      if (filter.keys().size() + filter.held().size() + in_replies != fed) {
        fault("a byte neither a key, held nor in a reply");
      }
    }
    if (input.ConsumeBool()) {
      filter.flush();
      if (filter.holding()) fault("holds bytes after a flush");
    }
  }
  return 0;
}
