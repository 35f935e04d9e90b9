// A running hash of the pages a run shows, printed as it goes: "FRAMES HASH" every 10000
// frames and "FRAMES HASH end" at the end. Two runs that print the same lines showed the
// same pages, pixel for pixel, in the same order.
//
// The hash is 64-bit FNV-1a taken over 8-byte words rather than bytes: the same
// multiply-and-xor chain, an eighth as long, so hashing costs little beside the frame.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace frame_hash {

class Running {
 public:
  // One page: 64000 palette indices, line by line.
  void add(const uint8_t* pixels) {
    for (size_t off = 0; off < 64000; off += 8) {
      uint64_t word;
      std::memcpy(&word, pixels + off, 8);
      hash_ = (hash_ ^ word) * 1099511628211ull;
    }
    if (++pages_ % 10000 == 0) std::printf("%lld %016llx\n", pages_, (unsigned long long)hash_);
  }
  void end() const { std::printf("%lld %016llx end\n", pages_, (unsigned long long)hash_); }

 private:
  uint64_t hash_ = 14695981039346656037ull;
  long long pages_ = 0;
};

// The frame count from the command line (1 or more), or exits with the usage.
inline long long frames_argument(int argc, char** argv) {
  char* end = nullptr;
  long long n = argc == 2 ? std::strtoll(argv[1], &end, 10) : 0;
  if (argc != 2 || *end != '\0' || n < 1) {
    std::fprintf(stderr, "usage: %s N   (N frames, 1 or more)\n", argv[0]);
    std::exit(2);
  }
  return n;
}

}  // namespace frame_hash
