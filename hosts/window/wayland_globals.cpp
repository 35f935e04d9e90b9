/*
 * One registry roundtrip on the caller's queue fills a WaylandGlobals. Each announcement runs
 * announced(), which notes GPU buffer interfaces and binds wl_shm or a seat if asked. The bound
 * proxies inherit the queue, and the caller must destroy them before it.
 */
#include "hosts/window/wayland_globals.h"

#include <algorithm>
#include <string_view>

namespace hosts {

namespace {

// Lives on the stack of read_wayland_globals(), whose registry is destroyed before it returns.
struct Reading {
  bool bind_shm, bind_seat;
  WaylandGlobals* globals;
};

void announced(void* data, wl_registry* registry, uint32_t name, const char* interface,
               uint32_t version) {
  auto* r = static_cast<Reading*>(data);
  WaylandGlobals& g = *r->globals;
  std::string_view i = interface;
  if (i == "zwp_linux_dmabuf_v1" || i == "wl_drm") g.gpu = true;
  // The first one announced is kept; later ones are passed over.
  if (i == wl_shm_interface.name && r->bind_shm && !g.shm) {
    g.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  }
  // Version 5 has the release request.
  if (i == wl_seat_interface.name && r->bind_seat && !g.seat) {
    g.seat = static_cast<wl_seat*>(
        wl_registry_bind(registry, name, &wl_seat_interface, std::min<uint32_t>(version, 5)));
  }
}

void withdrawn(void*, wl_registry*, uint32_t) {}

constexpr wl_registry_listener listener = {announced, withdrawn};

}  // namespace

bool read_wayland_globals(wl_display* display, wl_event_queue* queue, bool bind_shm, bool bind_seat,
                          WaylandGlobals& globals) {
  auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
  if (!wrapper) return false;
  // Set on the wrapper, so the registry is born on this queue while the display's own queue stays
  // unchanged.
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
  wl_registry* registry = wl_display_get_registry(wrapper);
  wl_proxy_wrapper_destroy(wrapper);
  Reading reading{bind_shm, bind_seat, &globals};
  wl_registry_add_listener(registry, &listener, &reading);
  bool answered = wl_display_roundtrip_queue(display, queue) >= 0;
  wl_registry_destroy(registry);
  return answered;
}

}  // namespace hosts
