// The GIF that the recorder writes, read back: its pictures are encoded on several
// threads at once, and each must still be the frame on screen at its start, in order.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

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
  {
    auto gif = hosts::make_gif_output(hosts::OutputFile(hosts::find_target(path)), 1);
    hosts::RecordHost host(frames, [&](const machine::Screen& s) { gif->refresh(s); });
    machine::Machine(host).run(program::main);
    gif->finish();
  }

  int error = 0;
  GifFileType* file = DGifOpenFileName(path, &error);
  ASSERT_NE(file, nullptr) << GifErrorString(error);
  ASSERT_EQ(DGifSlurp(file), GIF_OK) << GifErrorString(file->Error);
  std::remove(path);

  // Frame f is what the screen shows in the refresh after it, and the recorder's f-th
  // refresh: picture n shows the frame of refresh gif_picture_refresh(n).
  auto m = std::make_unique<reference::State>();
  reference::start(*m);
  int64_t drawn = 0;
  for (int n = 0; n < file->ImageCount; n++) {
    const SavedImage& picture = file->SavedImages[n];
    ASSERT_EQ(picture.ImageDesc.Width, 320);
    ASSERT_EQ(picture.ImageDesc.Height, 200);
    int64_t frame = hosts::gif_picture_refresh(n);
    while (drawn < frame) {
      reference::frame(*m);
      drawn++;
    }
    ASSERT_EQ(std::memcmp(picture.RasterBits, m->video_memory, 64000), 0)
        << "picture " << n << " is not frame " << frame;
  }
  // 400 refreshes of 1/70.086 s last 5.707 s, 571 hundredths: pictures start every 2
  // hundredths, and the one that would start at 570 would last only 1, so the picture
  // before it lasts 3 instead: 285 pictures.
  EXPECT_EQ(file->ImageCount, 285);
  const SavedImage& last = file->SavedImages[284];
  ASSERT_GE(last.ExtensionBlockCount, 1);
  ASSERT_EQ(last.ExtensionBlocks[0].Function, GRAPHICS_EXT_FUNC_CODE);
  const GifByteType* last_control = last.ExtensionBlocks[0].Bytes;
  EXPECT_EQ(last_control[1] | last_control[2] << 8, 3);
  DGifCloseFile(file, &error);
}

}  // namespace
