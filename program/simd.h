// Vectors for the frame stages.
//
// The lanes are the compiler's generic vectors (GCC and Clang), which it maps onto what
// the CPU has: SSE2 on every x86-64, NEON on ARM, scalar code elsewhere. GCC builds a
// fast stage marked SIMD_CLONES twice on x86-64, for AVX2 and for the baseline, and the
// loader picks the clone the CPU can run once at start-up; the binary still runs on any
// x86-64. Defining TORVEX_BASELINE_ONLY builds the baseline alone, as the tests do to
// check the code that CPUs without AVX2 run. Clang builds the baseline alone too: Clang
// 14 gives the dispatcher of a cloned function a name of its own, which calls from other
// files do not reach, and it builds no clones at all of a function declared earlier in
// another block of its namespace, as the stages are in their headers.
//
// Sixteen-bit lanes are unsigned, so that sums and differences wrap modulo 65536 as the
// program's int16_t values do once cut back to 16 bits; an arithmetic shift is taken on
// the signed view of the same bits (sar).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && !defined(__clang__) && !defined(TORVEX_BASELINE_ONLY)
#define SIMD_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define SIMD_CLONES
#endif

namespace program {

// The helpers below take and give 32-byte vectors. They are always inlined, so no vector
// crosses a call and the calling convention for one, which differs with and without AVX
// (what -Wpsabi warns of), never comes into play: the warning is off wherever this
// header is used.
#pragma GCC diagnostic ignored "-Wpsabi"

typedef uint8_t u8x16 __attribute__((vector_size(16)));
typedef uint8_t u8x32 __attribute__((vector_size(32)));
typedef uint16_t u16x16 __attribute__((vector_size(32)));
typedef int16_t i16x16 __attribute__((vector_size(32)));

// Unaligned loads and stores: the arrays' chunks start at any cell.
template <class V>
[[gnu::always_inline]] inline V load(const void* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class V>
[[gnu::always_inline]] inline void store(void* p, const V& v) {
  std::memcpy(p, &v, sizeof v);
}

// Sixteen cells widened to 16 bits without sign: each byte gets a zero byte beside it,
// on the side that makes the lane hold the cell's value.
[[gnu::always_inline]] inline u16x16 widen(const uint8_t* p) {
  u8x16 b = load<u8x16>(p), z = {};
  if constexpr (std::endian::native == std::endian::little) {
    return u16x16(__builtin_shufflevector(b, z, 0, 16, 1, 16, 2, 16, 3, 16, 4, 16, 5, 16, 6, 16, 7,
                                          16, 8, 16, 9, 16, 10, 16, 11, 16, 12, 16, 13, 16, 14, 16,
                                          15, 16));
  } else {
    return u16x16(__builtin_shufflevector(b, z, 16, 0, 16, 1, 16, 2, 16, 3, 16, 4, 16, 5, 16, 6, 16,
                                          7, 16, 8, 16, 9, 16, 10, 16, 11, 16, 12, 16, 13, 16, 14,
                                          16, 15));
  }
}

// Arithmetic shift right of sixteen 16-bit values.
[[gnu::always_inline]] inline u16x16 sar(u16x16 v, int n) { return u16x16(i16x16(v) >> n); }

// A 16-bit lane seen as the two bytes it holds in memory: the one at the lower address
// (`first`) and the other, whichever byte order the CPU has.
[[gnu::always_inline]] inline u16x16 first_byte(u16x16 v) {
  return std::endian::native == std::endian::little ? v & 0xFF : v >> 8;
}
[[gnu::always_inline]] inline u16x16 second_byte(u16x16 v) {
  return std::endian::native == std::endian::little ? v >> 8 : v & 0xFF;
}
// Lanes of two bytes from two lanes of 0 to 255, `first` at the lower address.
[[gnu::always_inline]] inline u16x16 byte_pairs(u16x16 first, u16x16 second) {
  return std::endian::native == std::endian::little ? first | second << 8 : first << 8 | second;
}

}  // namespace program
