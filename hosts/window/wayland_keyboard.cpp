/*
 * Key presses from a Wayland seat are collected here as keysyms, characters and modifier flags.
 * The compositor's events arrive on a private queue: capabilities() obtains or drops the keyboard,
 * keymap() builds the xkb state, modifiers() keeps it current, and key() reads it to append to
 * pressed_. take() dispatches what is pending and hands the list over. Until a keymap has
 * compiled, state_ is null and presses are ignored.
 */
#include "hosts/window/wayland_keyboard.h"

#include <sys/mman.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include "hosts/window/wayland_globals.h"

namespace hosts {

namespace {

// Lets go of the keyboard, telling the compositor where the protocol has the request.
void release(wl_keyboard* keyboard) {
  if (wl_keyboard_get_version(keyboard) >= WL_KEYBOARD_RELEASE_SINCE_VERSION) {
    wl_keyboard_release(keyboard);
  } else {
    wl_keyboard_destroy(keyboard);
  }
}

// A character that is one, not a control code.
std::optional<char32_t> printable(uint32_t c) {
  // xkb gives 0 for a key without a character, and the first test turns that into nothing too.
  if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) return std::nullopt;
  return char32_t(c);
}

}  // namespace

std::unique_ptr<WaylandKeyboard> WaylandKeyboard::open(wl_display* display) {
  wl_event_queue* queue = wl_display_create_queue(display);
  if (!queue) return nullptr;
  WaylandGlobals globals;
  if (!read_wayland_globals(display, queue, false, true, globals) || !globals.seat) {
    wl_event_queue_destroy(queue);
    return nullptr;
  }
  std::unique_ptr<WaylandKeyboard> keyboard(new WaylandKeyboard(display, queue, globals.seat));
  // The seat says at once whether it has a keyboard, and the keyboard its keymap.
  wl_display_roundtrip_queue(display, queue);
  // keyboard_ can still be null here; capabilities() also runs from the dispatch in take(), so a
  // keyboard that appears later is picked up.
  return keyboard;
}

WaylandKeyboard::WaylandKeyboard(wl_display* display, wl_event_queue* queue, wl_seat* seat)
    : display_(display),
      queue_(queue),
      seat_(seat),
      context_(xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {
  // Static because libwayland keeps the pointer to the listener, not a copy.
  static constexpr wl_seat_listener listener = {capabilities, name};
  wl_seat_add_listener(seat_, &listener, this);
}

WaylandKeyboard::~WaylandKeyboard() {
  // The keyboard and seat proxies go before the queue they are attached to.
  if (keyboard_) release(keyboard_);
  if (wl_seat_get_version(seat_) >= WL_SEAT_RELEASE_SINCE_VERSION) {
    wl_seat_release(seat_);
  } else {
    wl_seat_destroy(seat_);
  }
  drop_keymap();
  if (context_) xkb_context_unref(context_);
  wl_event_queue_destroy(queue_);
}

void WaylandKeyboard::capabilities(void* data, wl_seat* seat, uint32_t caps) {
  static constexpr wl_keyboard_listener listener = {keymap, enter,     leave,
                                                    key,    modifiers, repeat_info};
  auto* self = static_cast<WaylandKeyboard*>(data);
  bool has = caps & WL_SEAT_CAPABILITY_KEYBOARD;
  // The event comes again whenever the seat changes, so a keyboard already held is not requested
  // twice.
  if (has && !self->keyboard_) {
    self->keyboard_ = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(self->keyboard_, &listener, self);
  } else if (!has && self->keyboard_) {
    release(self->keyboard_);
    self->keyboard_ = nullptr;
    self->drop_keymap();
  }
}

void WaylandKeyboard::drop_keymap() {
  if (state_) xkb_state_unref(state_);
  if (keymap_) xkb_keymap_unref(keymap_);
  // Nulling both pointers lets this run repeatedly, and makes key() and modifiers() do nothing
  // until the next keymap.
  state_ = nullptr;
  keymap_ = nullptr;
}

void WaylandKeyboard::keymap(void* data, wl_keyboard*, uint32_t format, int fd, uint32_t size) {
  auto* self = static_cast<WaylandKeyboard*>(data);
  self->drop_keymap();
  if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && self->context_) {
    // The keymap's text, its last byte a NUL.
    void* text = size > 0 ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0) : MAP_FAILED;
    if (text != MAP_FAILED) {
      // The length leaves out the final NUL: a size of 100 passes 99 bytes. The text is compiled
      // into the keymap, so it can be unmapped straight after.
      self->keymap_ =
          xkb_keymap_new_from_buffer(self->context_, static_cast<const char*>(text), size - 1,
                                     XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
      munmap(text, size);
    }
    if (self->keymap_) self->state_ = xkb_state_new(self->keymap_);
  }
  // The descriptor is this handler's to close, whatever the format or outcome.
  close(fd);
}

void WaylandKeyboard::modifiers(void* data, wl_keyboard*, uint32_t, uint32_t depressed,
                                uint32_t latched, uint32_t locked, uint32_t group) {
  auto* self = static_cast<WaylandKeyboard*>(data);
  // The compositor has already worked out the modifiers, so its masks are copied in and key() need
  // not feed presses to the state. The group goes in as the locked layout, with the depressed and
  // latched layouts 0.
  if (self->state_) xkb_state_update_mask(self->state_, depressed, latched, locked, 0, 0, group);
}

void WaylandKeyboard::key(void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t key,
                          uint32_t state) {
  auto* self = static_cast<WaylandKeyboard*>(data);
  if (state != WL_KEYBOARD_KEY_STATE_PRESSED || !self->state_) return;
  xkb_state* s = self->state_;
  // For example, the kernel's 30 for the A key becomes 38.
  xkb_keycode_t code = key + 8;  // xkb numbers the kernel's key codes from 8
  auto active = [s](const char* modifier) {
    // The call gives -1 for a modifier the keymap lacks, hence the comparison with 0.
    return xkb_state_mod_name_is_active(s, modifier, XKB_STATE_MODS_EFFECTIVE) > 0;
  };
  XkbKey k;
  k.keysym = xkb_state_key_get_one_sym(s, code);
  k.key = key;
  const xkb_keysym_t* first = nullptr;
  xkb_layout_index_t layout = xkb_state_key_get_layout(s, code);
  // Level 0 is the key without Shift: on a US layout Shift+2 gives unshifted '2' and character
  // '@'.
  if (xkb_keymap_key_get_syms_by_level(self->keymap_, code, layout, 0, &first) > 0) {
    k.unshifted = printable(xkb_keysym_to_utf32(first[0]));
  }
  // With Ctrl held xkb applies the control mapping: Ctrl+C yields 3, which printable() rejects, so
  // character stays empty while unshifted is still 'c'.
  k.character = printable(xkb_state_key_get_utf32(s, code));
  k.ctrl = active(XKB_MOD_NAME_CTRL);
  k.alt = active(XKB_MOD_NAME_ALT);
  k.shift = active(XKB_MOD_NAME_SHIFT);
  k.alt_graph = active("Mod5");  // ISO_Level3_Shift, AltGr
  self->pressed_.push_back(k);
}

std::vector<XkbKey> WaylandKeyboard::take() {
  // Runs the handlers for events already read into the queue; it neither reads the connection nor
  // blocks.
  wl_display_dispatch_queue_pending(display_, queue_);
  std::vector<XkbKey> keys;
  // Swapping with an empty vector leaves pressed_ empty, so a press is handed out once.
  keys.swap(pressed_);
  return keys;
}

}  // namespace hosts
