// Area-weighted resampling, as a picture scaled down to a terminal's pixels is seen:
// each output pixel the mean of the input pixels it covers.
#pragma once

#include <cstdint>
#include <vector>

namespace hosts {

// Area-weighted resampling of an RGB image (3 bytes a pixel, rows from the top): each
// output pixel is the mean of the input pixels under it, weighted by the area they
// cover, rounded to the nearest integer.
class BoxFilter {
 public:
  // src_h at most 257, src_w * src_h at most 2^16.
  BoxFilter(int src_w, int src_h, int dst_w, int dst_h);
  void apply(const uint8_t* src, uint8_t* dst);

 private:
  // For each output pixel along one axis: the first input pixel under it, how many,
  // and the overlap of each (in units where an input pixel is `dst` long and an output
  // pixel `src` long, so the weights of one output pixel sum to `src`), `taps` weights
  // an output pixel.
  struct Axis {
    std::vector<int> first, count;
    int taps;
    std::vector<uint32_t> weight;
  };
  static Axis make_axis(int src, int dst);
  // The rounded mean of a weighted sum.
  uint8_t divide(uint32_t sum) const;

  int src_w_, dst_w_, dst_h_;
  Axis x_, y_;
  uint64_t total_, reciprocal_;
  std::vector<uint16_t> column_;  // one output line weighted down only, then zeros
};

}  // namespace hosts
