// The keyboard of a Wayland seat, read by the window host beside SDL.
//
// SDL (2.26) loses keys on Wayland: it drops a key whose keysym it has no scan code for
// (a Cyrillic letter from a virtual keyboard: on-screen keyboards, remote desktops), and
// sends no text events where the compositor offers a text-input protocol and no input
// method answers on it (every letter). So on Wayland the host takes the keys from a
// keyboard of its own on the seat, made into keysyms and characters by xkbcommon with
// the keymap the compositor sends, as SDL would; SDL's text events are left for what an
// input method commits (window_keys.h).
#pragma once

#include <wayland-client.h>

#include <memory>
#include <vector>

#include "hosts/window/window_keys.h"

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace hosts {

class WaylandKeyboard {
 public:
  // The first seat's keyboard, or nullptr where the compositor has no seat.
  static std::unique_ptr<WaylandKeyboard> open(wl_display* display);
  ~WaylandKeyboard();
  WaylandKeyboard(const WaylandKeyboard&) = delete;
  WaylandKeyboard& operator=(const WaylandKeyboard&) = delete;

  // The keys pressed in the window since the last call, as SDL read them from the
  // connection.
  std::vector<XkbKey> take();

 private:
  WaylandKeyboard(wl_display* display, wl_event_queue* queue, wl_seat* seat);
  static void capabilities(void* data, wl_seat* seat, uint32_t caps);
  static void name(void*, wl_seat*, const char*) {}
  static void keymap(void* data, wl_keyboard*, uint32_t format, int fd, uint32_t size);
  static void enter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
  static void leave(void*, wl_keyboard*, uint32_t, wl_surface*) {}
  static void key(void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state);
  static void modifiers(void* data, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched,
                        uint32_t locked, uint32_t group);
  static void repeat_info(void*, wl_keyboard*, int32_t, int32_t) {}
  void drop_keymap();

  wl_display* display_;
  wl_event_queue* queue_;
  wl_seat* seat_;
  wl_keyboard* keyboard_ = nullptr;
  xkb_context* context_;
  xkb_keymap* keymap_ = nullptr;
  xkb_state* state_ = nullptr;
  std::vector<XkbKey> pressed_;
};

}  // namespace hosts
