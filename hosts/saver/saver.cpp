// The screen-saver host: the emulated monitor in an X11 window it was given, on Xlib
// alone.
//
// The window belongs to someone else, a screen-saver daemon, which destroys it when the
// person comes back and then sends SIGTERM, in either order. So the host reads no input
// (the daemon owns it; the program never sees a key), takes the window's size from its
// structure events, and treats the window's end as the end of the run: its DestroyNotify,
// or a BadWindow or BadDrawable answer to a request made before that arrived. The X
// error handler only notes what came and returns; nothing in it waits on the server.
//
// At each retrace video memory goes through the DAC to pixels of the window's visual,
// onto the largest 4:3 rectangle the window holds, scaled nearest neighbour, black bars
// around it. The picture goes to the server through shared memory where the server is
// on this machine (MIT-SHM), else as an ordinary image request. A shared picture is not
// written again until the server says it has copied it: a refresh that finds it still
// busy is dropped rather than waited for.
#include "hosts/saver/saver.h"

#include <X11/Xproto.h>  // the types of shmproto.h
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/shmproto.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "hosts/shared/colours.h"
#include "hosts/shared/nearest_scale.h"
#include "hosts/shared/picture_fit.h"
#include "hosts/shared/real_time.h"
#include "hosts/shared/stop_signals.h"

namespace hosts {

namespace {

using machine::Halt;
using machine::Screen;

// Xlib reports errors asynchronously, from inside whatever call read them, so the
// handler only keeps the report: the first error since the last look, and apart from
// it a shared-memory attachment the server refused.
bool error_noted = false;
XErrorEvent noted_error;
int shm_major_opcode = -1;
bool attach_refused = false;

int note_x_error(Display*, XErrorEvent* error) {
  if (error->request_code == shm_major_opcode && error->minor_code == X_ShmAttach) {
    attach_refused = true;
  } else if (!error_noted) {
    noted_error = *error;
    error_noted = true;
  }
  return 0;
}

// Shared memory is this computer's: the server must be on it, reached through a local
// socket.
bool shm_usable(Display* display) {
  std::string_view name = DisplayString(display);
  int event, error;
  return (name.starts_with(":") || name.starts_with("unix:")) && XShmQueryExtension(display) &&
         XQueryExtension(display, "MIT-SHM", &shm_major_opcode, &event, &error);
}

// Xlib does not let the program go on after its I/O error handler.
int on_display_lost(Display* display) {
  std::fprintf(stderr, "torvex-saver: lost the connection to the display server %s\n",
               XDisplayString(display));
  _exit(1);
}

// Where a visual with 8 bits of each colour keeps them in a 32-bit pixel.
std::optional<PixelFormat> pixel_format(const Visual* visual) {
  auto shift = [](unsigned long mask) -> std::optional<int> {
    int low = std::countr_zero(mask);
    if (mask == 0 || mask >> low != 0xff) return std::nullopt;
    return low;
  };
  std::optional<int> r = shift(visual->red_mask), g = shift(visual->green_mask),
                     b = shift(visual->blue_mask);
  if (visual->c_class != TrueColor || !r || !g || !b) return std::nullopt;
  return PixelFormat{*r, *g, *b};
}

// An image of the picture's size: in a shared-memory segment the server also maps, or
// in ordinary memory.
class WindowImage {
 public:
  WindowImage(Display* display, Visual* visual, int depth, int w, int h, bool shared)
      : display_(display) {
    if (shared) {
      image_ = XShmCreateImage(display, visual, depth, ZPixmap, nullptr, &segment_, w, h);
      if (!image_) return;
      segment_.shmid = shmget(IPC_PRIVATE, size_t(image_->bytes_per_line) * h, IPC_CREAT | 0600);
      if (segment_.shmid < 0) {
        release();
        return;
      }
      void* memory = shmat(segment_.shmid, nullptr, 0);
      // Marked for removal now, the segment goes with the last process that maps it,
      // however this one ends.
      shmctl(segment_.shmid, IPC_RMID, nullptr);
      if (memory == reinterpret_cast<void*>(-1)) {
        release();
        return;
      }
      segment_.shmaddr = image_->data = static_cast<char*>(memory);
      segment_.readOnly = False;
      // A server that cannot map the segment (its own IPC namespace, say) says so only
      // in an error.
      attach_refused = false;
      XShmAttach(display, &segment_);
      XSync(display, False);
      if (attach_refused) {
        release();
        return;
      }
      attached_ = true;
    } else {
      image_ = XCreateImage(display, visual, depth, ZPixmap, 0, nullptr, w, h, 32, 0);
      if (!image_) return;
      image_->data = static_cast<char*>(std::malloc(size_t(image_->bytes_per_line) * h));
      if (!image_->data) release();
    }
  }
  ~WindowImage() { release(); }
  WindowImage(const WindowImage&) = delete;
  WindowImage& operator=(const WindowImage&) = delete;

  // Made, with 32-bit pixels in this computer's byte order.
  bool usable() const {
    return image_ && image_->data && image_->bits_per_pixel == 32 &&
           (image_->byte_order == LSBFirst) == (std::endian::native == std::endian::little);
  }
  bool shared() const { return attached_; }
  XImage* image() const { return image_; }

 private:
  void release() {
    if (!image_) return;
    if (segment_.shmaddr) {
      if (attached_) XShmDetach(display_, &segment_);
      shmdt(segment_.shmaddr);
      segment_.shmaddr = nullptr;
      image_->data = nullptr;  // not XDestroyImage's to free
    }
    XDestroyImage(image_);
    image_ = nullptr;
    attached_ = false;
  }

  Display* display_;
  XImage* image_ = nullptr;
  XShmSegmentInfo segment_{};
  bool attached_ = false;
};

class SaverHost : public RealTimeHost {
 public:
  SaverHost(Display* display, Window window, const XWindowAttributes& attributes,
            PixelFormat format)
      : display_(display),
        window_(window),
        visual_(attributes.visual),
        depth_(attributes.depth),
        format_(format),
        width_(attributes.width),
        height_(attributes.height),
        gc_(XCreateGC(display, window, 0, nullptr)) {
    if (shm_usable(display)) {
      shm_completion_ = XShmGetEventBase(display) + ShmCompletion;
      use_shm_ = true;
    }
    XSetForeground(display, gc_, 0);  // black, in any TrueColor visual
  }

  ~SaverHost() override {
    picture_.reset();
    XFreeGC(display_, gc_);
    XCloseDisplay(display_);
  }

  SaverHost(const SaverHost&) = delete;
  SaverHost& operator=(const SaverHost&) = delete;

  void pump(machine::Console&) override {
    check_stop_signals();
    take_events();
  }

  void present(const Screen& screen) override {
    if (!shown_ || busy_ > 0) return;
    Rect place = fit_4_3(width_, height_);
    if (!picture_ || place != place_) {
      make_picture(place);
      repaint_ = true;
    }
    if (repaint_) paint_bars();
    XImage* image = picture_->image();
    draw_scaled(screen.pixels, colours_.pixels(*screen.palette, format_), columns_, place_.h,
                reinterpret_cast<uint8_t*>(image->data), image->bytes_per_line);
    if (picture_->shared()) {
      XShmPutImage(display_, window_, gc_, image, 0, 0, place_.x, place_.y, place_.w, place_.h,
                   True);
      busy_++;
    } else {
      XPutImage(display_, window_, gc_, image, 0, 0, place_.x, place_.y, place_.w, place_.h);
    }
    XFlush(display_);
    repaint_ = false;
  }

  void mode_changed(uint8_t mode, const Screen& screen) override {
    shown_ = mode == 0x13;
    repaint_ = true;
    present(screen);
  }

 private:
  // A picture for `place`, in shared memory while the server takes it that way.
  void make_picture(Rect place) {
    picture_.reset();
    picture_ = std::make_unique<WindowImage>(display_, visual_, depth_, place.w, place.h, use_shm_);
    if (use_shm_ && !picture_->shared()) {
      use_shm_ = false;
      picture_ = std::make_unique<WindowImage>(display_, visual_, depth_, place.w, place.h, false);
    }
    if (!picture_->usable()) {
      std::fprintf(stderr, "torvex-saver: cannot make a %d x %d picture for window 0x%lx\n",
                   place.w, place.h, window_);
      throw Halt{1};
    }
    place_ = place;
    columns_ = scale_columns(place.w);
  }

  // The window outside the picture, black.
  void paint_bars() {
    const Rect& p = place_;
    XRectangle bars[] = {
        {0, 0, uint16_t(width_), uint16_t(p.y)},
        {0, int16_t(p.y + p.h), uint16_t(width_), uint16_t(height_ - p.y - p.h)},
        {0, int16_t(p.y), uint16_t(p.x), uint16_t(p.h)},
        {int16_t(p.x + p.w), int16_t(p.y), uint16_t(width_ - p.x - p.w), uint16_t(p.h)},
    };
    for (const XRectangle& bar : bars)
      if (bar.width > 0 && bar.height > 0)
        XFillRectangle(display_, window_, gc_, bar.x, bar.y, bar.width, bar.height);
  }

  void take_events() override {
    while (XPending(display_)) {
      XEvent event;
      XNextEvent(display_, &event);
      handle(event);
    }
    check_errors();
  }

  void sleep_on_events(int64_t t) override {
    take_events();
    pollfd connection{ConnectionNumber(display_), POLLIN, 0};
    int timeout_ms = int(std::max<int64_t>(0, t - now()) / 1'000'000);
    // Interrupted by a stop signal: the caller's loop looks at it.
    if (poll(&connection, 1, timeout_ms) > 0) take_events();
  }

  void handle(const XEvent& event) {
    if (event.type == shm_completion_) {
      busy_--;
    } else if (event.type == ConfigureNotify && event.xconfigure.window == window_) {
      width_ = event.xconfigure.width;
      height_ = event.xconfigure.height;
      repaint_ = true;
    } else if (event.type == Expose) {
      repaint_ = true;
    } else if (event.type == DestroyNotify && event.xdestroywindow.window == window_) {
      throw Halt{0};
    }
  }

  // The window gone ends the run as its destruction does; any other error is a fault.
  void check_errors() {
    if (!error_noted) return;
    error_noted = false;
    const XErrorEvent& e = noted_error;
    if ((e.error_code == BadWindow || e.error_code == BadDrawable) && e.resourceid == window_)
      throw Halt{0};
    char text[256];
    XGetErrorText(display_, e.error_code, text, sizeof text);
    std::fprintf(stderr, "torvex-saver: the X server refused request %d.%d: %s\n", e.request_code,
                 e.minor_code, text);
    throw Halt{1};
  }

  Display* display_;
  Window window_;
  Visual* visual_;
  int depth_;
  PixelFormat format_;
  int width_, height_;  // the window's, as last heard
  GC gc_;
  bool use_shm_ = false;
  int shm_completion_ = -1;  // the event type that says a shared picture was copied
  int busy_ = 0;             // shared pictures sent and not yet copied
  std::unique_ptr<WindowImage> picture_;
  Rect place_;  // the picture's place in the window
  std::vector<uint16_t> columns_;
  ColourTable colours_;
  bool shown_ = false;
  bool repaint_ = true;  // the bars must be drawn again
};

}  // namespace

std::unique_ptr<machine::Host> open_saver_host(std::optional<Window> window, std::string& why) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    why = std::string("cannot open the display '") + XDisplayName(nullptr) + "'";
    return nullptr;
  }
  XSetIOErrorHandler(on_display_lost);
  XSetErrorHandler(note_x_error);
  Window target = window.value_or(DefaultRootWindow(display));
  char id[32];
  std::snprintf(id, sizeof id, "0x%lx", target);
  auto fail = [&](const std::string& what) {
    why = what;
    XCloseDisplay(display);
    error_noted = false;
    return nullptr;
  };
  error_noted = false;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, target, &attributes) || error_noted)
    return fail(std::string("no window ") + id + " on display " + XDisplayString(display));
  std::optional<PixelFormat> format = pixel_format(attributes.visual);
  if (!format || attributes.depth != 24)
    return fail(std::string("window ") + id + " is not 24-bit TrueColor (depth " +
                std::to_string(attributes.depth) + ")");
  // Its size and its end. Events go to every client that asks, so this takes nothing
  // from the window's owner.
  XSelectInput(display, target, StructureNotifyMask | ExposureMask);
  XSync(display, False);
  if (error_noted) return fail(std::string("window ") + id + " went away");
  return std::make_unique<SaverHost>(display, target, attributes, *format);
}

}  // namespace hosts
