/*
 * Pictures reach a Wayland surface through at most three memory-mapped buffers of one common size.
 * next() hands out one that is not busy, show() attaches and commits it and marks it busy, and
 * released() clears that mark. The release events wait on a private queue that next() dispatches,
 * so a buffer becomes free again at the earliest in a later next(). drawing_ ties the two calls
 * together: next() sets it, show() uses it up, and a show() with no buffer chosen does nothing.
 */
#include "hosts/window/wayland_framebuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include "hosts/window/wayland_globals.h"

namespace hosts {

namespace {

// Two buffers let one be drawn while the compositor shows the other; a third covers a
// compositor that gives a buffer back only a little after the next is shown.
constexpr size_t most_buffers = 3;

}  // namespace

bool wayland_may_have_gpu(wl_display* display) {
  wl_event_queue* queue = wl_display_create_queue(display);
  if (!queue) return true;
  WaylandGlobals globals;
  bool answered = read_wayland_globals(display, queue, false, false, globals);
  wl_event_queue_destroy(queue);
  // A failed reading counts as a possible GPU; only a complete answer that announced neither
  // interface gives false.
  return !answered || globals.gpu;
}

std::unique_ptr<WaylandFramebuffer> WaylandFramebuffer::open(wl_display* display,
                                                             wl_surface* surface) {
  wl_event_queue* queue = wl_display_create_queue(display);
  if (!queue) return nullptr;
  WaylandGlobals globals;
  if (!read_wayland_globals(display, queue, true, false, globals) || !globals.shm) {
    // The reading can fail after wl_shm was already bound, and that proxy belongs to the queue, so
    // it goes first.
    if (globals.shm) wl_shm_destroy(globals.shm);
    wl_event_queue_destroy(queue);
    return nullptr;
  }
  return std::unique_ptr<WaylandFramebuffer>(
      new WaylandFramebuffer(display, surface, queue, globals.shm));
}

WaylandFramebuffer::WaylandFramebuffer(wl_display* display, wl_surface* surface,
                                       wl_event_queue* queue, wl_shm* shm)
    : display_(display), surface_(surface), queue_(queue), shm_(shm) {}

WaylandFramebuffer::~WaylandFramebuffer() {
  // Buffers and wl_shm are proxies on queue_, so the queue must outlive them.
  drop_all();
  wl_shm_destroy(shm_);
  wl_event_queue_destroy(queue_);
}

void WaylandFramebuffer::released(void* data, wl_buffer*) {
  static_cast<Buffer*>(data)->busy = false;
}

void WaylandFramebuffer::drop_all() {
  for (const std::unique_ptr<Buffer>& b : buffers_) {
    // Once its proxy is destroyed a buffer gets no more release events, so released() is not
    // called with a Buffer that clear() has freed.
    wl_buffer_destroy(b->buffer);
    munmap(b->data, b->size);
  }
  buffers_.clear();
  drawing_ = nullptr;
}

WaylandFramebuffer::Buffer* WaylandFramebuffer::allocate() {
  static constexpr wl_buffer_listener listener = {released};
  int pitch = 4 * w_;
  auto b = std::make_unique<Buffer>();
  b->size = size_t(pitch) * size_t(h_);
  int fd = memfd_create("torvex-framebuffer", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  // A new memfd is empty: without ftruncate the mapping would have no file behind it and the first
  // write would raise SIGBUS.
  void* data = ftruncate(fd, off_t(b->size)) == 0
                   ? mmap(nullptr, b->size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                   : MAP_FAILED;
  if (data == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  b->data = static_cast<uint8_t*>(data);
  wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, int32_t(b->size));
  b->buffer = wl_shm_pool_create_buffer(pool, 0, w_, h_, pitch, WL_SHM_FORMAT_XRGB8888);
  // The buffer keeps the pool's memory alive in the compositor, and the mapping keeps it here, so
  // neither pool nor descriptor is needed further.
  wl_shm_pool_destroy(pool);
  close(fd);
  // The listener holds the Buffer's heap address, which stays the same when the owning pointer
  // moves into the vector.
  wl_buffer_add_listener(b->buffer, &listener, b.get());
  buffers_.push_back(std::move(b));
  return buffers_.back().get();
}

std::optional<WaylandFramebuffer::Pixels> WaylandFramebuffer::next(int w, int h) {
  if (w <= 0 || h <= 0) return std::nullopt;
  // The buffers the compositor gave back since, read from the connection by SDL.
  wl_display_dispatch_queue_pending(display_, queue_);
  if (w != w_ || h != h_) {
    drop_all();
    w_ = w;
    h_ = h;
  }
  drawing_ = nullptr;
  for (const std::unique_ptr<Buffer>& b : buffers_) {
    if (!b->busy) drawing_ = b.get();
  }
  if (!drawing_ && buffers_.size() < most_buffers) drawing_ = allocate();
  if (!drawing_) return std::nullopt;
  return Pixels{drawing_->data, 4 * w_, !drawing_->drawn};
}

void WaylandFramebuffer::show(const Rect& changed) {
  if (!drawing_) return;
  wl_surface_attach(surface_, drawing_->buffer, 0, 0);
  // A buffer shown for the first time brings new bars as well as a new picture, so the whole
  // surface is damaged.
  if (drawing_->drawn) {
    wl_surface_damage(surface_, changed.x, changed.y, changed.w, changed.h);
  } else {
    wl_surface_damage(surface_, 0, 0, w_, h_);
  }
  wl_surface_commit(surface_);
  // Sends the requests now; otherwise they could sit in the client's output buffer until something
  // else flushed it.
  wl_display_flush(display_);
  drawing_->busy = true;
  drawing_->drawn = true;
  drawing_ = nullptr;
}

}  // namespace hosts
