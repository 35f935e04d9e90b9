#include "hosts/shared/sixel.h"

#include <algorithm>

#include "hosts/shared/sequence_text.h"

namespace hosts {

namespace {

// `count` times the sixel `c` at p; returns the end. At most 12 bytes.
char* put_run(char* p, char c, int count) {
  if (count >= 4) {
    *p++ = '!';
    p = put_number(p, unsigned(count));
    *p++ = c;
  } else {
    for (int i = 0; i < count; i++) *p++ = c;
  }
  return p;
}

}  // namespace

void SixelPicture::place(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  // Neighbouring columns showing the same screen column (or the margin) are the same
  // all the way down: one group each.
  group_x_.clear();
  group_source_.clear();
  if (left > 0) {
    group_x_.push_back(0);
    group_source_.push_back(margin);
  }
  for (int x = 0; x < width; x++) {
    uint16_t source = uint16_t(int64_t(x) * machine::screen_width / width);
    if (x > 0 && source == group_source_.back()) continue;
    group_x_.push_back(left + x);
    group_source_.push_back(source);
  }
  group_x_.push_back(left + width);
  const size_t groups = group_source_.size();
  lines_.resize(size_t(machine::screen_height + 1) * groups);
  allowed_.resize(groups);
  mine_.assign(groups, 0);
  last_.fill(-1);
}

void SixelPicture::encode(const machine::Screen& screen, std::string& out) {
  // Registers for the colours in use and for the black around the picture (entry 256
  // here): equal colours (as percentages) share one, numbered from the darkest.
  std::array<bool, 257> used{};
  for (int i = 0; i < machine::screen_size; i++) used[screen.pixels[i]] = true;
  used[256] = left_ > 0 || top_ > 0;
  const machine::RgbPalette rgb = machine::to_rgb(*screen.palette);
  std::array<uint32_t, 257> keys;
  int n = 0;
  for (int i = 0; i < 257; i++) {
    if (!used[size_t(i)]) continue;
    const machine::Rgb c = i < 256 ? rgb[size_t(i)] : machine::Rgb{0, 0, 0};
    keys[size_t(n++)] = uint32_t(sixel_percent(c.r)) << 23 | uint32_t(sixel_percent(c.g)) << 16 |
                        uint32_t(sixel_percent(c.b)) << 9 | uint32_t(i);
  }
  std::sort(keys.begin(), keys.begin() + n);

  const int canvas_w = left_ + width_, canvas_h = top_ + height_;
  out += "\x1bP0;1;0q\"1;1;";
  append_number(out, unsigned(canvas_w));
  out += ';';
  append_number(out, unsigned(canvas_h));
  int registers = 0;
  for (int k = 0; k < n; k++) {
    uint32_t colour = keys[size_t(k)] >> 9;
    if (k == 0 || colour != keys[size_t(k - 1)] >> 9) {
      out += '#';
      append_number(out, unsigned(registers++));
      out += ";2;";
      append_number(out, colour >> 14);
      out += ';';
      append_number(out, (colour >> 7) & 127);
      out += ';';
      append_number(out, colour & 127);
    }
    register_[keys[size_t(k)] & 511] = uint16_t(registers - 1);
  }

  // Each screen line once as registers of the column groups; the last line all black,
  // for the rows above the picture.
  const size_t groups = group_source_.size();
  for (int y = 0; y <= machine::screen_height; y++) {
    uint16_t* regs = &lines_[size_t(y) * groups];
    const uint8_t* src = screen.pixels + y * machine::screen_width;
    for (size_t g = 0; g < groups; g++) {
      const uint16_t source = group_source_[g];
      regs[g] = register_[y == machine::screen_height || source == margin ? 256 : src[source]];
    }
  }
  const uint16_t* black = &lines_[size_t(machine::screen_height) * groups];
  for (int y0 = 0; y0 < canvas_h; y0 += 6) {
    std::array<const uint16_t*, 6> rows{};
    for (int k = 0; k < 6 && y0 + k < canvas_h; k++) {
      int y = y0 + k - top_;
      rows[size_t(k)] =
          y < 0 ? black : &lines_[size_t(int64_t(y) * machine::screen_height / height_) * groups];
    }
    band(rows, out);
    if (y0 + 6 < canvas_h) out += '-';
  }
  out += "\x1b\\";
}

void SixelPicture::band(const std::array<const uint16_t*, 6>& rows, std::string& out) {
  const int groups = int(group_source_.size());
  int depth = 0;
  while (depth < 6 && rows[size_t(depth)] != nullptr) depth++;
  // Each register's groups in the band and its bits there, in order.
  for (int g = 0; g < groups; g++) {
    for (int k = 0; k < depth; k++) {
      const uint16_t r = rows[size_t(k)][g];
      if (last_[r] == g) {
        own_[r].back() |= 1u << k;
        continue;
      }
      if (last_[r] < 0) in_band_.push_back(r);
      last_[r] = g;
      own_[r].push_back(uint32_t(g) << 6 | 1u << k);
    }
    allowed_[size_t(g)] = uint8_t((1u << depth) - 1);
  }
  // Registers go darkest first, and each one's sixels may also set the pixels of the
  // registers after it, which paint over them: a colour's pixels with the brighter
  // ones around them make few, long runs where its own alone would leave many gaps.
  std::sort(in_band_.begin(), in_band_.end());
  // Room for the most a band can take: a line per register, a run per group.
  size_t most = 0;
  for (uint16_t r : in_band_) {
    most += 16 + 12 * size_t((own_[r].back() >> 6) - (own_[r].front() >> 6) + 2);
  }
  if (scratch_.size() < most) scratch_.resize(most);
  char* const begin = scratch_.data();
  char* p = begin;
  for (uint16_t r : in_band_) {
    std::vector<uint32_t>& own = own_[r];
    if (p != begin) *p++ = '$';
    *p++ = '#';
    p = put_number(p, r);
    const int first_group = int(own.front() >> 6), last = int(own.back() >> 6);
    p = put_run(p, '?', group_x_[size_t(first_group)]);
    for (uint32_t e : own) mine_[e >> 6] = uint8_t(e & 63);
    // The fewest runs: each as long as one sixel can set every pixel of this colour
    // in it and no pixel of a colour painted before. Once painted, the registers after
    // it may not set them.
    int g = first_group;
    while (g <= last) {
      unsigned need = 0, may = 63;
      int end = g;
      for (; end <= last; end++) {
        const unsigned mine = mine_[size_t(end)];
        const unsigned may_too = may & allowed_[size_t(end)];
        if (((need | mine) & ~may_too) != 0) break;
        need |= mine;
        may = may_too;
      }
      p = put_run(p, char(63 + may), group_x_[size_t(end)] - group_x_[size_t(g)]);
      g = end;
    }
    for (uint32_t e : own) {
      allowed_[e >> 6] &= uint8_t(~e & 63);
      mine_[e >> 6] = 0;
    }
    own.clear();
    last_[r] = -1;
  }
  in_band_.clear();
  out.append(begin, size_t(p - begin));
}

}  // namespace hosts
