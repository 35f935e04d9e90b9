// kitty graphics commands read back: the keys of each command, the pixels inflated by
// zlib or read from the shared memory object, against the screen through the DAC.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <map>
#include <string>
#include <vector>

#include "hosts/terminal/kitty.h"

namespace {

struct Command {
  std::map<std::string, std::string> keys;
  std::string payload;
};

// The APC G commands in `s`, in order, and whatever else as text between them.
std::vector<Command> commands(const std::string& s, std::string& other) {
  std::vector<Command> out;
  size_t i = 0;
  for (;;) {
    size_t start = s.find("\x1b_G", i);
    other += s.substr(i, start == std::string::npos ? start : start - i);
    if (start == std::string::npos) return out;
    size_t end = s.find("\x1b\\", start);
    EXPECT_NE(end, std::string::npos);
    std::string body = s.substr(start + 3, end - start - 3);
    Command c;
    size_t semi = body.find(';');
    std::string keys = body.substr(0, semi);
    if (semi != std::string::npos) c.payload = body.substr(semi + 1);
    for (size_t k = 0; k < keys.size();) {
      size_t comma = keys.find(',', k);
      std::string kv = keys.substr(k, comma == std::string::npos ? comma : comma - k);
      c.keys[kv.substr(0, kv.find('='))] = kv.substr(kv.find('=') + 1);
      if (comma == std::string::npos) break;
      k = comma + 1;
    }
    out.push_back(c);
    i = end + 2;
  }
}

std::vector<uint8_t> base64(const std::string& s) {
  std::vector<uint8_t> out;
  uint32_t v = 0;
  int bits = 0;
  for (char c : s) {
    int d = c >= 'A' && c <= 'Z'   ? c - 'A'
            : c >= 'a' && c <= 'z' ? c - 'a' + 26
            : c >= '0' && c <= '9' ? c - '0' + 52
            : c == '+'             ? 62
            : c == '/'             ? 63
                                   : -1;
    if (d < 0) continue;  // padding
    v = v << 6 | uint32_t(d);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(uint8_t(v >> bits));
    }
  }
  return out;
}

struct Frame {
  std::vector<uint8_t> pixels;
  machine::Palette palette;
  machine::Screen screen() const { return {pixels.data(), &palette, 1}; }
};

Frame stripes() {
  Frame f;
  for (int i = 0; i < 256; i++) {
    f.palette[size_t(i)] = {uint8_t(i & 63), uint8_t((i >> 6) * 21), uint8_t(63 - (i & 63))};
  }
  for (int p = 0; p < machine::screen_size; p++) f.pixels.push_back(uint8_t(p * 7 + p / 320));
  return f;
}

std::vector<uint8_t> expected_rgb(const Frame& f) {
  const machine::RgbPalette rgb = machine::to_rgb(f.palette);
  std::vector<uint8_t> out;
  for (uint8_t p : f.pixels) {
    out.push_back(rgb[p].r);
    out.push_back(rgb[p].g);
    out.push_back(rgb[p].b);
  }
  return out;
}

// kitty at 71x22 cells of 9x18 pixels: 528x396 of 4:3 is 58.7 cells across.
const hosts::TerminalSize kitty_size{71, 22, 639, 396};

void expect_placement(const Command& c) {
  EXPECT_EQ(c.keys.at("a"), "T");
  EXPECT_EQ(c.keys.at("f"), "24");
  EXPECT_EQ(c.keys.at("s"), "320");
  EXPECT_EQ(c.keys.at("v"), "200");
  EXPECT_EQ(c.keys.at("i"), "1");
  EXPECT_EQ(c.keys.at("p"), "1");
  EXPECT_EQ(c.keys.at("c"), "59");
  EXPECT_EQ(c.keys.at("r"), "22");
  EXPECT_EQ(c.keys.at("q"), "2");
}

TEST(Kitty, CompressedInChunksInflatesToTheScreen) {
  Frame f = stripes();
  hosts::KittyEncoder encoder(false);
  std::string out, other;
  encoder.resize(kitty_size, out);
  out.clear();
  encoder.draw(f.screen(), out);
  std::vector<Command> cs = commands(out, other);
  EXPECT_EQ(other, "\x1b[1;7H");  // the top-left cell of the placement
  ASSERT_GE(cs.size(), 2u);
  expect_placement(cs[0]);
  EXPECT_EQ(cs[0].keys.at("o"), "z");
  std::string payload;
  for (size_t i = 0; i < cs.size(); i++) {
    EXPECT_LE(cs[i].payload.size(), 4096u);
    EXPECT_EQ(cs[i].keys.count("m") ? cs[i].keys.at("m") : "0", i + 1 < cs.size() ? "1" : "0");
    payload += cs[i].payload;
  }
  std::vector<uint8_t> packed = base64(payload), rgb(320 * 200 * 3);
  uLongf size = rgb.size();
  ASSERT_EQ(uncompress(rgb.data(), &size, packed.data(), packed.size()), Z_OK);
  EXPECT_EQ(size, rgb.size());
  EXPECT_EQ(rgb, expected_rgb(f));
  // The same screen again: nothing.
  out.clear();
  encoder.draw(f.screen(), out);
  EXPECT_EQ(out, "");
}

TEST(Kitty, SharedMemoryHoldsTheScreen) {
  Frame f = stripes();
  hosts::KittyEncoder encoder(true);
  std::string out, other;
  encoder.resize(kitty_size, out);
  out.clear();
  encoder.draw(f.screen(), out);
  std::vector<Command> cs = commands(out, other);
  ASSERT_EQ(cs.size(), 1u);
  expect_placement(cs[0]);
  EXPECT_EQ(cs[0].keys.at("t"), "s");
  EXPECT_EQ(cs[0].keys.at("S"), "192000");
  std::vector<uint8_t> name = base64(cs[0].payload);
  std::string object(name.begin(), name.end());
  int fd = shm_open(object.c_str(), O_RDONLY, 0);
  ASSERT_GE(fd, 0) << object;
  std::vector<uint8_t> rgb(320 * 200 * 3 + 1);
  EXPECT_EQ(read(fd, rgb.data(), rgb.size()), 192000);
  close(fd);
  rgb.pop_back();
  EXPECT_EQ(rgb, expected_rgb(f));
  // As the terminal does once it has read it.
  shm_unlink(object.c_str());
}

bool exists(const std::string& object) {
  int fd = shm_open(object.c_str(), O_RDONLY, 0);
  if (fd >= 0) close(fd);
  return fd >= 0;
}

std::string object_of(const std::string& out) {
  std::string other;
  std::vector<Command> cs = commands(out, other);
  EXPECT_EQ(cs.size(), 1u);
  std::vector<uint8_t> name = base64(cs.empty() ? "" : cs[0].payload);
  return std::string(name.begin(), name.end());
}

// The terminal unlinks each object it reads; one whose picture was dropped unread goes
// at the next layout, the last at the end: none is left behind.
TEST(Kitty, LeavesNoObjectBehind) {
  Frame f = stripes();
  std::string first, second;
  {
    hosts::KittyEncoder encoder(true);
    std::string out;
    encoder.resize(kitty_size, out);
    out.clear();
    encoder.draw(f.screen(), out);
    first = object_of(out);
    EXPECT_TRUE(exists(first));
    out.clear();
    encoder.resize(kitty_size, out);
    EXPECT_FALSE(exists(first));
    out.clear();
    encoder.draw(f.screen(), out);
    second = object_of(out);
    EXPECT_NE(second, first);
    EXPECT_TRUE(exists(second));
  }
  EXPECT_FALSE(exists(second));
}

TEST(Kitty, LeavingDeletesTheImage) {
  hosts::KittyEncoder encoder(false);
  std::string other;
  std::vector<Command> cs = commands(std::string(encoder.leave()), other);
  ASSERT_EQ(cs.size(), 1u);
  EXPECT_EQ(cs[0].keys.at("a"), "d");
  EXPECT_EQ(cs[0].keys.at("d"), "I");  // by id, its data with it
  EXPECT_EQ(cs[0].keys.at("i"), "1");
}

struct CellsCase {
  hosts::TerminalSize size;
  hosts::Rect want;
};

class Cells : public testing::TestWithParam<CellsCase> {};

TEST_P(Cells, FourByThreeInWholeCells) {
  EXPECT_EQ(hosts::fit_cells(GetParam().size), GetParam().want);
}

// A case by the terminal's size: cells, then pixels where it reports them.
std::string cells_name(const testing::TestParamInfo<CellsCase>& p) {
  const hosts::TerminalSize& s = p.param.size;
  std::string name = std::to_string(s.cols) + "x" + std::to_string(s.rows);
  if (s.width_px)
    name += "_" + std::to_string(s.width_px) + "x" + std::to_string(s.height_px) + "px";
  return name;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Terminals, Cells,
    testing::Values(CellsCase{kitty_size, {6, 0, 59, 22}},
                    // No pixels: cells twice as tall as wide, 64x48 half cells.
                    CellsCase{{80, 24}, {8, 0, 64, 24}},
                    // Wide cells of 20x20: 40x30 cells of 4:3 in 80x30.
                    CellsCase{{80, 30, 1600, 600}, {20, 0, 40, 30}},
                    CellsCase{{1, 1}, {0, 0, 1, 1}}, CellsCase{{0, 0}, {0, 0, 0, 0}}),
    cells_name);
// clang-format on

}  // namespace
