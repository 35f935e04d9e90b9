// What a Wayland compositor offers the window host beside SDL: the globals its registry
// announces, read on an event queue of the caller's own so that SDL's events stay SDL's.
#pragma once

#include <wayland-client.h>

namespace hosts {

struct WaylandGlobals {
  bool gpu = false;  // the GPU's buffers handed out: linux-dmabuf or wl_drm
  // Bound on the queue where asked for and offered, else null.
  wl_shm* shm = nullptr;
  wl_seat* seat = nullptr;
};

// The compositor's globals; false if it did not answer.
bool read_wayland_globals(wl_display* display, wl_event_queue* queue, bool bind_shm, bool bind_seat,
                          WaylandGlobals& globals);

}  // namespace hosts
