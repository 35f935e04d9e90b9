// The animations when the DAC changes during a run (the fire sets it once, before its
// first frame; a program may not): the GIF gives such pictures a colour table of their
// own, and the formats with one palette for the whole file refuse colours outside it.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "hosts/record/outputs.h"

namespace {

using machine::Palette;

// Four refreshes of one picture, every pixel entry 5: in the first DAC, in a DAC where
// entry 5 is a green the first does not hold, and twice in the first again (5.7
// hundredths: GIF pictures at 0, 2 and 4).
struct DacChange : testing::Test {
  void SetUp() override {
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    for (int i = 0; i < 256; i++) first[size_t(i)] = {uint8_t(i % 64), 0, 0};
    second = first;
    second[5] = {0, 40, 0};
  }
  void TearDown() override { std::remove(path); }

  void run(hosts::Output& out) {
    const Palette* dacs[] = {&first, &second, &first, &first};
    for (int64_t n = 0; n < 4; n++) out.refresh(machine::Screen{pixels.data(), dacs[n], n + 2});
    out.finish();
  }

  char path[64] = "/tmp/torvex-dac-test-XXXXXX";
  Palette first{}, second{};
  std::vector<uint8_t> pixels = std::vector<uint8_t>(machine::screen_size, 5);
};

TEST_F(DacChange, GifPicturesInAnotherDacHaveTheirOwnColours) {
  auto gif = hosts::make_gif_output(hosts::OutputFile(hosts::find_target(path)), 1);
  run(*gif);
  int error = 0;
  GifFileType* file = DGifOpenFileName(path, &error);
  ASSERT_NE(file, nullptr) << GifErrorString(error);
  ASSERT_EQ(DGifSlurp(file), GIF_OK) << GifErrorString(file->Error);
  ASSERT_EQ(file->ImageCount, 3);
  const machine::Rgb expected[] = {machine::to_rgb(first)[5], machine::to_rgb(second)[5],
                                   machine::to_rgb(first)[5]};
  for (int n = 0; n < 3; n++) {
    const SavedImage& p = file->SavedImages[n];
    const ColorMapObject* map = p.ImageDesc.ColorMap ? p.ImageDesc.ColorMap : file->SColorMap;
    ASSERT_EQ(p.ImageDesc.Width * p.ImageDesc.Height, machine::screen_size) << n;
    const GifColorType& c = map->Colors[p.RasterBits[0]];
    EXPECT_EQ((machine::Rgb{c.Red, c.Green, c.Blue}), expected[n]) << "picture " << n;
    EXPECT_EQ(p.ImageDesc.ColorMap != nullptr, n == 1) << "picture " << n;
  }
  DGifCloseFile(file, &error);
}

struct Format {
  const char* name;
  std::unique_ptr<hosts::Output> (*make)(hosts::OutputFile, int, int64_t);
};

const Format one_palette_formats[] = {
    {"apng", hosts::make_apng_output},
#ifdef TORVEX_HAS_WEBP
    {"webp", hosts::make_webp_output},
#endif
};

void PrintTo(const Format& f, std::ostream* os) { *os << f.name; }

struct OnePalette : DacChange, testing::WithParamInterface<Format> {};

TEST_P(OnePalette, RefusesColoursOutsideTheFirstDac) {
  auto out = GetParam().make(hosts::OutputFile(hosts::find_target(path)), 1, 4);
  try {
    run(*out);
    FAIL() << "the second DAC was taken";
  } catch (const hosts::OutputError& e) {
    EXPECT_EQ(std::string(e.what()),
              "cannot write " + std::string(path) +
                  ": the DAC took a colour that the animation's colours, set by its first "
                  "frame, do not hold");
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, OnePalette, testing::ValuesIn(one_palette_formats),
                         [](const testing::TestParamInfo<Format>& format) {
                           return std::string(format.param.name);
                         });

}  // namespace
