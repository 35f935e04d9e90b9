// The window's own framebuffer on a Wayland display, as the X11 shared-memory image is
// on X: buffers in shared memory (wl_shm) that the scaler writes and the compositor
// reads, attached to the window's surface. For a compositor without the GPU's buffers,
// where OpenGL would be a software rasterizer many times dearer than the picture.
//
// Each buffer is the compositor's from the moment it is shown until it says it is done
// with it; a picture is drawn into one it has given back. A buffer keeps what it held,
// so only the picture needs drawing again, the bars only in a buffer never drawn.
#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "hosts/shared/picture_fit.h"

namespace hosts {

// Whether the compositor hands out the GPU's buffers (linux-dmabuf or wl_drm). Without
// them OpenGL on this display can only be a software rasterizer.
bool wayland_may_have_gpu(wl_display* display);

class WaylandFramebuffer {
 public:
  // Buffers for `surface`, or nullptr where the compositor offers no shared memory.
  static std::unique_ptr<WaylandFramebuffer> open(wl_display* display, wl_surface* surface);
  ~WaylandFramebuffer();
  WaylandFramebuffer(const WaylandFramebuffer&) = delete;
  WaylandFramebuffer& operator=(const WaylandFramebuffer&) = delete;

  // 32-bit pixels, red in bits 16 to 23, green 8 to 15, blue 0 to 7.
  struct Pixels {
    uint8_t* data;
    int pitch;
    bool fresh;  // never drawn: the whole of it must be
  };
  // A buffer of `w` x `h` to draw the next picture in; nothing while the compositor
  // holds every one (the picture is dropped) or where no memory is left.
  std::optional<Pixels> next(int w, int h);
  // Shows the buffer `next` gave, where `changed` differs from the one shown before.
  void show(const Rect& changed);

 private:
  struct Buffer {
    wl_buffer* buffer = nullptr;
    uint8_t* data = nullptr;
    size_t size = 0;
    bool busy = false;   // the compositor's
    bool drawn = false;  // has been drawn whole
  };
  WaylandFramebuffer(wl_display* display, wl_surface* surface, wl_event_queue* queue, wl_shm* shm);
  Buffer* allocate();
  void drop_all();
  static void released(void* data, wl_buffer* buffer);

  wl_display* display_;
  wl_surface* surface_;
  wl_event_queue* queue_;  // the buffers' events, apart from SDL's
  wl_shm* shm_;
  int w_ = 0, h_ = 0;
  std::vector<std::unique_ptr<Buffer>> buffers_;
  Buffer* drawing_ = nullptr;
};

}  // namespace hosts
