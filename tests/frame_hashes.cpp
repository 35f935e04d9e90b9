// Runs the program for N frames on the headless PC and prints a running hash of every
// refresh shown (its 64000 pixels and the 256 DAC entries), every 10000 frames and at
// the end. Two builds of the same program that print the same lines drew the same
// frames, bit for bit.
//
// The hash is 64-bit FNV-1a taken over 8-byte words rather than bytes: the same
// multiply-and-xor chain, an eighth as long, so hashing costs little beside the frame.
//
// usage: frame_hashes N
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/host/record.h"
#include "display/machine.h"
#include "torvex.h"

namespace {

constexpr uint64_t fnv_offset = 14695981039346656037ull;
constexpr uint64_t fnv_prime = 1099511628211ull;

uint64_t fold(uint64_t h, const void* data, size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (; size >= 8; size -= 8, p += 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    h = (h ^ word) * fnv_prime;
  }
  for (; size > 0; size--, p++) h = (h ^ *p) * fnv_prime;
  return h;
}

}  // namespace

int main(int argc, char** argv) {
  char* end = nullptr;
  long long frames = argc == 2 ? std::strtoll(argv[1], &end, 10) : -1;
  if (argc != 2 || *end != '\0' || frames < 0) {
    std::fprintf(stderr, "usage: frame_hashes N\n");
    return 2;
  }
  uint64_t hash = fnv_offset;
  long long shown = 0;
  display::RecordHost host(frames, [&](const display::Screen& s) {
    hash = fold(hash, s.pixels, 64000);
    hash = fold(hash, s.palette->data(), sizeof *s.palette);
    if (++shown % 10000 == 0) std::printf("%lld %016llx\n", shown, (unsigned long long)hash);
  });
  display::Machine machine(host);
  display::attach(&machine);
  program::main();
  display::attach(nullptr);
  std::printf("%lld %016llx end\n", shown, (unsigned long long)hash);
  return 0;
}
