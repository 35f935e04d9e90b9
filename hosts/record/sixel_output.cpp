// sixel: the last refresh as one sixel image, enlarged K times, so that a terminal that
// shows sixel images shows it when the file is written to it.
#include <string>
#include <utility>

#include "hosts/record/outputs.h"
#include "hosts/shared/sixel.h"

namespace hosts {

namespace {

using machine::Screen;

class SixelOutput : public Output {
 public:
  SixelOutput(OutputFile file, int scale) : file_(std::move(file)), scale_(scale) {}

  void refresh(const Screen& s) override { last_.copy(s); }

  void finish() override {
    SixelPicture picture;
    picture.place(0, 0, machine::screen_width * scale_, machine::screen_height * scale_);
    std::string image;
    picture.encode(last_.view(), image);
    image += '\n';  // the shell's prompt after it on a line of its own
    file_.write(image.data(), image.size());
    file_.commit();
  }

 private:
  OutputFile file_;
  int scale_;
  machine::ScreenCopy last_{};
};

}  // namespace

std::unique_ptr<Output> make_sixel_output(OutputFile file, int scale) {
  return std::make_unique<SixelOutput>(std::move(file), scale);
}

}  // namespace hosts
