// The GIF that the recorder writes, read back: its pictures are encoded on several
// threads at once, each only what changed, and each must still show the frame on
// screen at its start, in order.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "hosts/record/outputs.h"
#include "hosts/record/record.h"
#include "machine/machine.h"
#include "program/torvex.h"
#include "reference/reference.h"

namespace {

TEST(GifPictures, EachPictureIsTheFrameOnScreenAtItsStart) {
  char path[] = "/tmp/torvex-gif-test-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);

  const int64_t frames = 400;
  machine::Palette dac{};
  {
    auto gif = hosts::make_gif_output(hosts::OutputFile(hosts::find_target(path)), 1);
    hosts::RecordHost host(frames, [&](const machine::Screen& s) {
      dac = *s.palette;
      gif->refresh(s);
    });
    machine::Machine(host).run(program::main);
    gif->finish();
  }
  const machine::RgbPalette rgb = machine::to_rgb(dac);

  int error = 0;
  GifFileType* file = DGifOpenFileName(path, &error);
  ASSERT_NE(file, nullptr) << GifErrorString(error);
  ASSERT_EQ(DGifSlurp(file), GIF_OK) << GifErrorString(file->Error);
  std::remove(path);

  // Each image is drawn over the ones before (pixels of its transparent index leave
  // them showing) and stays up for its delay. Frame f is what the screen shows in the
  // refresh after it, and the recorder's f-th refresh: the picture that starts at
  // hundredth 2n shows the frame of refresh gif_picture_refresh(n).
  std::vector<machine::Rgb> canvas(64000);
  auto m = std::make_unique<reference::State>();
  reference::start(*m);
  int64_t drawn = 0, start_cs = 0, delay_cs = 0;
  for (int n = 0; n < file->ImageCount; n++) {
    const SavedImage& picture = file->SavedImages[n];
    GraphicsControlBlock control;
    ASSERT_EQ(DGifSavedExtensionToGCB(file, n, &control), GIF_OK);
    const ColorMapObject* map =
        picture.ImageDesc.ColorMap ? picture.ImageDesc.ColorMap : file->SColorMap;
    const GifImageDesc& d = picture.ImageDesc;
    ASSERT_LE(d.Left + d.Width, 320);
    ASSERT_LE(d.Top + d.Height, 200);
    for (int y = 0; y < d.Height; y++) {
      for (int x = 0; x < d.Width; x++) {
        int index = picture.RasterBits[y * d.Width + x];
        if (index == control.TransparentColor) continue;
        const GifColorType& c = map->Colors[index];
        canvas[size_t((d.Top + y) * 320 + d.Left + x)] = {c.Red, c.Green, c.Blue};
      }
    }
    ASSERT_EQ(start_cs % 2, 0);
    int64_t frame = hosts::gif_picture_refresh(start_cs / 2);
    while (drawn < frame) {
      reference::frame(*m);
      drawn++;
    }
    for (int i = 0; i < 64000; i++) {
      ASSERT_EQ(canvas[size_t(i)], rgb[m->video_memory[i]])
          << "picture " << n << " is not frame " << frame << " at pixel " << i;
    }
    delay_cs = control.DelayTime;
    start_cs += delay_cs;
  }
  // 400 refreshes of 1/70.086 s last 5.707 s, 571 hundredths: pictures start every 2
  // hundredths, and the one that would start at 570 would last only 1, so the picture
  // before it lasts 3 instead.
  EXPECT_EQ(start_cs, 571);
  EXPECT_EQ(delay_cs, 3);
  DGifCloseFile(file, &error);
}

}  // namespace
