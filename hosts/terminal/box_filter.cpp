#include "hosts/terminal/box_filter.h"

#include <algorithm>
#include <cstddef>

namespace hosts {

BoxFilter::Axis BoxFilter::make_axis(int src, int dst) {
  // Input pixel i spans [i*dst, (i+1)*dst) and output pixel o spans [o*src, (o+1)*src):
  // both axes then have the same length, src*dst, in whole units.
  Axis a;
  a.taps = 0;
  for (int o = 0; o < dst; o++) {
    int lo = o * src, hi = lo + src;
    int i0 = lo / dst, i1 = (hi - 1) / dst;
    a.first.push_back(i0);
    a.count.push_back(i1 - i0 + 1);
    a.taps = std::max(a.taps, i1 - i0 + 1);
  }
  // Every output gets `taps` weights, the ones past its last input pixel 0, so that
  // one loop of a fixed length serves them all.
  a.weight.assign(size_t(dst) * a.taps, 0);
  for (int o = 0; o < dst; o++) {
    int lo = o * src, hi = lo + src;
    for (int k = 0; k < a.count[o]; k++) {
      int i = a.first[o] + k;
      a.weight[size_t(o) * a.taps + k] =
          uint32_t(std::min(hi, (i + 1) * dst) - std::max(lo, i * dst));
    }
  }
  return a;
}

BoxFilter::BoxFilter(int src_w, int src_h, int dst_w, int dst_h)
    : src_w_(src_w),
      dst_w_(dst_w),
      dst_h_(dst_h),
      x_(make_axis(src_w, dst_w)),
      y_(make_axis(src_h, dst_h)),
      column_(size_t(src_w + x_.taps) * 3, 0) {
  // Weights sum to src_w across and src_h down, so a weighted sum s is at most
  // 255 * total. Then (s + total/2) * total stays below 2^40 for a total up to 2^16,
  // and (s + total/2) * ceil(2^40 / total) >> 40 is the exact rounded quotient.
  total_ = uint64_t(src_w) * uint64_t(src_h);
  reciprocal_ = ((uint64_t(1) << 40) + total_ - 1) / total_;
}

namespace {

// sum = (sum & keep) + w * in over n values, in blocks of a fixed length that the
// compiler turns into vector instructions.
void add_line(uint16_t* __restrict sum, const uint8_t* __restrict in, size_t n, uint16_t w,
              uint16_t keep) {
  constexpr size_t block = 32;
  size_t j = 0;
  for (; j + block <= n; j += block) {
    for (size_t q = j; q < j + block; q++) sum[q] = uint16_t((sum[q] & keep) + w * in[q]);
  }
  for (; j < n; j++) sum[j] = uint16_t((sum[j] & keep) + w * in[j]);
}

}  // namespace

uint8_t BoxFilter::divide(uint32_t sum) const {
  return uint8_t(((sum + total_ / 2) * reciprocal_) >> 40);
}

void BoxFilter::apply(const uint8_t* src, uint8_t* dst) {
  const size_t line = size_t(src_w_) * 3;
  for (int dy = 0; dy < dst_h_; dy++) {
    // Down first, over whole input lines: the weights of one output line sum to src_h,
    // so 255 * src_h fits 16 bits (src_h up to 257).
    const uint32_t* wy = &y_.weight[size_t(dy) * y_.taps];
    for (int k = 0; k < y_.count[dy]; k++) {
      // The first line starts the sums.
      add_line(column_.data(), src + size_t(y_.first[dy] + k) * line, line, uint16_t(wy[k]),
               k == 0 ? 0 : 0xFFFF);
    }
    // Then across: at most 255 * src_h * src_w.
    uint8_t* out = dst + size_t(dy) * dst_w_ * 3;
    for (int dx = 0; dx < dst_w_; dx++) {
      const uint16_t* p = &column_[size_t(x_.first[dx]) * 3];
      const uint32_t* wx = &x_.weight[size_t(dx) * x_.taps];
      uint32_t r = 0, g = 0, b = 0;
      for (int k = 0; k < x_.taps; k++, p += 3) {
        r += wx[k] * p[0];
        g += wx[k] * p[1];
        b += wx[k] * p[2];
      }
      out[0] = divide(r);
      out[1] = divide(g);
      out[2] = divide(b);
      out += 3;
    }
  }
}

}  // namespace hosts
