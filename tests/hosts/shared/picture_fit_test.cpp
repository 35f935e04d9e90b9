// The place of the 4:3 picture on outputs of every shape.
#include <gtest/gtest.h>

#include "hosts/shared/picture_fit.h"

namespace {

using hosts::Rect;

TEST(Fit43, LargestCentredFourByThree) {
  struct Case {
    int w, h;
    Rect want;
  };
  const Case cases[] = {
      {960, 720, {0, 0, 960, 720}},        // the window's own size
      {1920, 1080, {240, 0, 1440, 1080}},  // a wide monitor: bars left and right
      {1280, 1024, {0, 32, 1280, 960}},    // a 5:4 monitor: bars above and below
      {800, 600, {0, 0, 800, 600}},
      {1, 1, {0, 0, 1, 1}},
      {0, 5, {0, 0, 0, 0}},
      {7, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hosts::fit_4_3(c.w, c.h), c.want) << c.w << "x" << c.h;
  }
}

}  // namespace
