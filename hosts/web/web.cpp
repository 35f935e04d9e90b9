// The page's host: the emulated monitor on a canvas, on the page's clock or a virtual one.
//
// The program polls the retrace bit in a loop, and a browser page must give the
// browser back its thread to be drawn at all. A wait is where both meet: the machine
// runs until the program waits for a time past the page's clock, the newest refresh
// goes onto the canvas, and the wait yields until the browser's next animation frame
// (only that wait and the calls that lead to it are built to suspend and resume; the
// frame stages run as plain code). Each animation frame moves the page's clock on by
// the time since the one before, so the machine keeps 70.086 refreshes a second on any
// screen and draws the newest at each of the screen's own frames. A hidden page gets
// no animation frames, and the page's clock leaves out the time it was hidden
// (library.js): the picture goes on from where it stood with no burst of catch-up.
//
// With a number of frames asked for (the address's #frames=N), the clock is the
// recorder's virtual one and the key comes after frame N; the machine yields at an
// animation frame every few milliseconds, so that the page stays alive.
//
// Pixels go to the canvas as RGBA bytes through the DAC. What the person types comes
// from the page's key events as console bytes (web_keys.h); a click or a tap is a
// space.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "hosts/shared/colours.h"
#include "hosts/shared/virtual_clock.h"
#include "hosts/web/web_keys.h"
#include "machine/machine.h"
#include "program/torvex.h"

extern "C" {
// The page's side (library.js). Suspends the machine until the browser's next animation
// frame and returns the milliseconds the page's clock moves on by.
double web_next_frame();
// Puts screen_size RGBA pixels on the canvas.
void web_draw(const uint32_t* pixels);
}

namespace hosts {

namespace {

using machine::Console;
using machine::Screen;

constexpr int64_t ms = 1'000'000;
// How long the virtual clock runs before the page is let draw.
constexpr double virtual_slice_ms = 8;
// ImageData's alpha byte, opaque.
constexpr uint32_t opaque = 0xFF000000;

class WebHost : public machine::Host {
 public:
  explicit WebHost(std::optional<int64_t> frames) {
    if (frames) virtual_.emplace(*frames);
  }

  int64_t now() override { return virtual_ ? virtual_->now() : clock_; }

  void wait_until(int64_t t) override {
    double begun = emscripten_get_now();
    busy_ms_ += begun - resumed_ms_;
    if (virtual_) {
      virtual_->wait_until(t);
      if (begun - slice_start_ms_ > virtual_slice_ms) {
        next_frame();
        slice_start_ms_ = emscripten_get_now();
      }
    } else {
      while (t > page_clock_) page_clock_ += int64_t(next_frame() * ms);
      clock_ = std::max(clock_, t);
    }
    resumed_ms_ = emscripten_get_now();
  }

  void pump(Console& console) override {
    console.take(typed_);
    if (virtual_) virtual_->press_key_when_due(console);
  }

  void present(const Screen& screen) override {
    newest_.copy(screen);
    refreshes_ = screen.refresh;
    frames_++;
    drawn_ = false;
  }

  void mode_changed(uint8_t mode, const Screen& screen) override {
    if (mode == 0x13) return;
    // The text screen the program leaves is blank: black, as the monitor shows it. A
    // run of counted frames keeps the last of them, as the recorder does.
    newest_.copy(screen);
    if (!virtual_) newest_.pixels.fill(0);
    draw();
  }

  void stopped(const Screen& screen) override {
    newest_.copy(screen);
    draw();
  }

  // Keys typed since the machine last looked.
  Console& typed() { return typed_; }
  int64_t refreshes() const { return refreshes_; }
  // Milliseconds the machine has computed per refresh, since the last call.
  double frame_ms() {
    double f = frames_ ? busy_ms_ / double(frames_) : 0;
    busy_ms_ = 0;
    frames_ = 0;
    return f;
  }

 private:
  // Shows the newest refresh and waits for the next animation frame; returns the
  // milliseconds the page's clock moved on by.
  double next_frame() {
    if (!drawn_) draw();
    return web_next_frame();
  }

  void draw() {
    const std::array<uint32_t, 256>& colours = colour_table_.pixels(newest_.palette, rgb_bytes);
    for (int i = 0; i < machine::screen_size; i++) {
      canvas_[i] = colours[newest_.pixels[i]] | opaque;
    }
    web_draw(canvas_.data());
    drawn_ = true;
  }

  std::optional<VirtualClock> virtual_;
  int64_t clock_ = 0;       // the machine's time
  int64_t page_clock_ = 0;  // the machine time the page's clock has reached
  double slice_start_ms_ = 0;
  Console typed_;
  machine::ScreenCopy newest_;
  bool drawn_ = true;
  int64_t refreshes_ = 0;
  int64_t frames_ = 0;
  double busy_ms_ = 0, resumed_ms_ = emscripten_get_now();
  ColourTable colour_table_;
  std::array<uint32_t, machine::screen_size> canvas_{};
};

WebHost* host = nullptr;

// Where the page writes a key event's two names, NUL-terminated.
char key_text[64];
char key_code[64];

}  // namespace

}  // namespace hosts

extern "C" {

// Runs the fire; `frames` < 0 on the page's clock, else that many frames on a virtual
// one. Returns the exit status (0 after a key, 130 after Ctrl+C). Once per module: the
// program's arrays start as at power-on only in a fresh instance.
EMSCRIPTEN_KEEPALIVE int torvex_run(double frames) {
  static hosts::WebHost web(frames < 0 ? std::nullopt : std::optional<int64_t>(int64_t(frames)));
  static machine::Machine pc(web);
  hosts::host = &web;
  return pc.run(program::main);
}

EMSCRIPTEN_KEEPALIVE char* torvex_key_text() { return hosts::key_text; }
EMSCRIPTEN_KEEPALIVE char* torvex_key_code() { return hosts::key_code; }

// A key event whose names are in torvex_key_text() and torvex_key_code(); bit 0 of
// `modifiers` is Ctrl, bit 1 Alt, bit 2 Shift, bit 3 AltGr. Returns whether it gave
// console bytes.
EMSCRIPTEN_KEEPALIVE int torvex_key(int modifiers) {
  if (!hosts::host) return 0;
  hosts::WebKey key{hosts::key_text,     hosts::key_code,     bool(modifiers & 1),
                    bool(modifiers & 2), bool(modifiers & 4), bool(modifiers & 8)};
  return hosts::web_key(key, hosts::host->typed());
}

EMSCRIPTEN_KEEPALIVE double torvex_refreshes() {
  return hosts::host ? double(hosts::host->refreshes()) : 0;
}

EMSCRIPTEN_KEEPALIVE double torvex_frame_ms() { return hosts::host ? hosts::host->frame_ms() : 0; }
}
