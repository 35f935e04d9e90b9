// Vectors for the frame stages, and the choice of the code the CPU runs them with.
//
// The lanes are the compiler's generic vectors (GCC and Clang), which it maps onto what
// the CPU has: SSE2 on every x86-64, AVX2 or AVX-512 where the CPU has them, NEON on
// ARM, the 128-bit vectors of WebAssembly, scalar code elsewhere. On x86-64 a stage
// written with SIMD_STAGE is built three times, each for one level of the CPU's vector
// unit with lanes as wide as it has, and the first call picks the highest the CPU runs
// (CPUID, through __builtin_cpu_supports); the binary still runs on any x86-64. The
// level can be capped when the program is built: TORVEX_SIMD_MAX=0 (baseline) or 1
// (AVX2), as the tests do to check the code that other CPUs run.
//
// Sixteen-bit lanes are unsigned, so that sums and differences wrap modulo 65536 as the
// program's int16_t values do once cut back to 16 bits; an arithmetic shift is taken on
// the signed view of the same bits (sar).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#ifndef TORVEX_SIMD_MAX
#define TORVEX_SIMD_MAX 2
#endif

namespace program {

// The helpers below take and give vectors. They are always inlined, so no vector crosses
// a call and the calling convention for one, which differs with and without AVX (what
// -Wpsabi warns of), never comes into play: the warning is off wherever this header is
// used.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace simd {

// The vector units of x86-64 the stages are built for, lowest first. Elsewhere only the
// first is built: the generic vectors as the target has them.
enum class Level { baseline, avx2, avx512 };

// The level the stages run at: the highest the CPU has, up to the build's cap.
inline Level level() {
#if defined(__x86_64__)
  static const Level chosen = [] {
    __builtin_cpu_init();
    if (TORVEX_SIMD_MAX >= 2 && __builtin_cpu_supports("avx512f") &&
        __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
        __builtin_cpu_supports("avx512vbmi")) {
      return Level::avx512;
    }
    if (TORVEX_SIMD_MAX >= 1 && __builtin_cpu_supports("avx2")) return Level::avx2;
    return Level::baseline;
  }();
  return chosen;
#else
  return Level::baseline;
#endif
}

// Bytes in a register at each level.
constexpr int register_bytes(Level l) {
  return l == Level::avx512 ? 64 : l == Level::avx2 ? 32 : 16;
}

template <class T, int bytes>
struct Vector {
  typedef T type __attribute__((vector_size(bytes)));
};

}  // namespace simd

// A vector of `bytes` bytes of T.
template <class T, int bytes>
using vec = typename simd::Vector<T, bytes>::type;

typedef vec<uint8_t, 16> u8x16;
typedef vec<uint16_t, 32> u16x16;

// `stage()` runs `body<level>()`, an always-inlined template, built for each level of the
// CPU: the body's code takes the target of the function it is inlined into.
#if defined(__x86_64__)
#define SIMD_STAGE(stage, body)                                                                \
  namespace {                                                                                  \
  void stage##_baseline() { body<simd::Level::baseline>(); }                                   \
  __attribute__((target("avx2"))) void stage##_avx2() { body<simd::Level::avx2>(); }           \
  __attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512vbmi"))) void stage##_avx512() { \
    body<simd::Level::avx512>();                                                               \
  }                                                                                            \
  }                                                                                            \
  void stage() {                                                                               \
    static void (*const run)() = simd::level() == simd::Level::avx512 ? stage##_avx512         \
                                 : simd::level() == simd::Level::avx2 ? stage##_avx2           \
                                                                      : stage##_baseline;      \
    run();                                                                                     \
  }
#else
#define SIMD_STAGE(stage, body) \
  void stage() { body<simd::Level::baseline>(); }
#endif

// Unaligned loads and stores: the arrays' chunks start at any cell.
template <class V>
[[gnu::always_inline]] inline V load(const void* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// GCC folds a load into every instruction that uses the vector loaded, so that it reads
// the same bytes again for each (and a 64-byte chunk that starts at any cell spans two
// cache lines): an empty asm that takes a vector of a register's size in a register
// makes it load once.
template <simd::Level level, class V>
[[gnu::always_inline]] inline void in_register([[maybe_unused]] V& v) {
#if defined(__x86_64__) && !defined(__clang__)
  if constexpr (sizeof(V) == simd::register_bytes(level)) asm("" : "+v"(v));
#endif
}

template <class V>
[[gnu::always_inline]] inline void store(void* p, const V& v) {
  std::memcpy(p, &v, sizeof v);
}

// Arithmetic shift right of 16-bit lanes.
template <class V>
[[gnu::always_inline]] inline V sar(V v, int n) {
  return V(vec<int16_t, sizeof(V)>(v) >> n);
}

// A 16-bit lane seen as the two bytes it holds in memory: the one at the lower address
// (`first`) and the other, whichever byte order the CPU has.
template <class V>
[[gnu::always_inline]] inline V first_byte(V v) {
  return std::endian::native == std::endian::little ? v & 0xFF : v >> 8;
}
template <class V>
[[gnu::always_inline]] inline V second_byte(V v) {
  return std::endian::native == std::endian::little ? v >> 8 : v & 0xFF;
}
// Lanes of two bytes from two lanes of 0 to 255, `first` at the lower address.
template <class V>
[[gnu::always_inline]] inline V byte_pairs(V first, V second) {
  return std::endian::native == std::endian::little ? first | second << 8 : first << 8 | second;
}

}  // namespace program
