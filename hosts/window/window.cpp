// The desktop host: the emulated monitor in an SDL2 window, in real time.
//
// Time and waits are those of every real-time host (hosts/shared/real_time.h); a wait
// sleeps on the display connection, so window events and keys are taken at once.
//
// At each retrace video memory goes through the DAC to RGB and onto the largest 4:3
// rectangle the window holds, scaled nearest neighbour, black bars around it. Where OpenGL runs on
// a GPU the GPU scales a 320x200 texture. Elsewhere OpenGL would be a software rasterizer, several
// times dearer than the picture itself, and the picture is scaled here into the window's own
// framebuffer (X11: a shared-memory image; Wayland: shared-memory buffers,
// wayland_framebuffer.h). Nothing waits for the monitor's vertical blank nor for the
// compositor's frame callbacks: the emulated adapter keeps its own 70.086 Hz.
#include "hosts/window/window.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <SDL_syswm.h>
#include <X11/Xproto.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "hosts/shared/colours.h"
#include "hosts/shared/nearest_scale.h"
#include "hosts/shared/picture_fit.h"
#include "hosts/shared/real_time.h"
#include "hosts/shared/stop_signals.h"
#include "hosts/window/wayland_framebuffer.h"
#include "hosts/window/wayland_keyboard.h"
#include "hosts/window/window_keys.h"

namespace hosts {

namespace {

using machine::Console;
using machine::Halt;
using machine::Screen;

// 3 x 320 wide, 4:3.
constexpr int window_width = 3 * machine::screen_width;
constexpr int window_height = window_width * 3 / 4;

// Keeps standard error closed while SDL probes for a display: the libraries behind it
// print to it (a Wayland client library without XDG_RUNTIME_DIR, a GL driver loader),
// and any real failure comes back through SDL_GetError anyway.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStderr() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
    }
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_;
};

// The program that runs, for messages from inside Xlib's handlers.
const char* program_name = "torvex";

// The X server went away (killed, its machine gone): nothing can be shown any more, and
// Xlib does not allow the program to go on after its I/O error handler.
int on_display_lost(Display* display) {
  std::fprintf(stderr, "%s: lost the connection to the display server %s\n", program_name,
               XDisplayString(display));
  _exit(1);
}

// The window's X id, and whether another client destroyed it: then the run ends as if
// it had been closed, and what the server answers about it from then on is no error.
Window x_window = None;
volatile bool x_window_destroyed = false;

// SDL wakes its own wait on the display with an event sent to the window from a second
// connection. When the window is gone by the time the server gets to it (the run
// ending), the server answers BadWindow, which is harmless; so is every answer about a
// window another client destroyed. SDL_Quit closes that connection after it has put back
// the handler it found at SDL_Init, so both handlers pass over those answers: the one SDL
// finds (any other error goes on to Xlib's own), and the one over SDL's while the window
// is open (any other error goes on to SDL's).
bool harmless(const XErrorEvent* error) {
  if (error->error_code == BadWindow && error->request_code == X_SendEvent) return true;
  bool about_window = error->error_code == BadWindow || error->error_code == BadDrawable;
  if (about_window && x_window != None && error->resourceid == x_window) {
    x_window_destroyed = true;
    return true;
  }
  return false;
}

XErrorHandler xlib_error_handler = nullptr;
XErrorHandler sdl_error_handler = nullptr;

int before_sdl_error(Display* display, XErrorEvent* error) {
  if (harmless(error)) return 0;
  return xlib_error_handler ? xlib_error_handler(display, error) : 0;
}

int over_sdl_error(Display* display, XErrorEvent* error) {
  if (harmless(error)) return 0;
  return sdl_error_handler ? sdl_error_handler(display, error) : 0;
}

// What SDL says of the window's display connection: X11's, Wayland's or another.
SDL_SysWMinfo system_info(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info)) info.subsystem = SDL_SYSWM_UNKNOWN;
  return info;
}

// Direct rendering on an X server goes through its DRI extensions, and on a Wayland
// compositor through the GPU's buffers it hands out. Without them (a virtual
// framebuffer, a remote display, a compositor drawing in software) OpenGL could only be
// a software rasterizer or indirect, and is not worth loading: that alone costs a tenth
// of a second and 70 MB.
bool may_have_gpu(SDL_Window* window) {
  SDL_SysWMinfo info = system_info(window);
  if (info.subsystem == SDL_SYSWM_WAYLAND) return wayland_may_have_gpu(info.info.wl.display);
  if (info.subsystem != SDL_SYSWM_X11) return true;
  int opcode, event, error;
  return XQueryExtension(info.info.x11.display, "DRI3", &opcode, &event, &error) ||
         XQueryExtension(info.info.x11.display, "DRI2", &opcode, &event, &error);
}

// True when the renderer draws with OpenGL on real graphics hardware; false for Mesa's
// software rasterizers (llvmpipe, softpipe, swrast) and for renderers that are not
// OpenGL at all.
bool on_gpu(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !(info.flags & SDL_RENDERER_ACCELERATED))
    return false;
  if (std::strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const GLubyte*(APIENTRY*)(GLenum);
  auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!get_string) return false;
  auto name = reinterpret_cast<const char*>(get_string(GL_RENDERER));
  if (!name) return false;
  for (const char* software : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
    if (std::strstr(name, software)) return false;
  return true;
}

// The largest 4:3 rectangle in a `w` x `h` output, centred.
SDL_Rect picture_rect(int w, int h) {
  Rect r = fit_4_3(w, h);
  return SDL_Rect{r.x, r.y, r.w, r.h};
}

// Where a 32-bit SDL pixel format keeps red, green and blue.
PixelFormat pixel_format(const SDL_PixelFormat* format) {
  return PixelFormat{format->Rshift, format->Gshift, format->Bshift};
}

// How the picture reaches the window: a renderer and its 320x200 texture on a GPU, or
// the scaler writing the window's framebuffer (SDL's window surface; on Wayland, buffers
// of the host's own).
struct Drawing {
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;  // XRGB8888
  std::unique_ptr<WaylandFramebuffer> wayland;
};

class WindowHost : public RealTimeHost {
 public:
  WindowHost(SDL_Window* window, Drawing drawing, const WindowOptions& options)
      : window_(window), drawing_(std::move(drawing)), saver_(options.saver) {
    SDL_SysWMinfo info = system_info(window);
    if (info.subsystem == SDL_SYSWM_X11) x_window = info.info.x11.window;
    if (info.subsystem == SDL_SYSWM_WAYLAND) {
      wayland_display_ = info.info.wl.display;
      wayland_keys_ = WaylandKeyboard::open(wayland_display_);
    }
  }

  ~WindowHost() override {
    wayland_keys_.reset();
    drawing_.wayland.reset();
    if (drawing_.texture) SDL_DestroyTexture(drawing_.texture);
    if (drawing_.renderer) SDL_DestroyRenderer(drawing_.renderer);
    SDL_DestroyWindow(window_);
    SDL_Quit();
    x_window = None;
  }

  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  void pump(Console& console) override {
    check_stop_signals();
    take_events();
    console.take(typed_);
  }

  void present(const Screen& screen) override {
    if (!shown_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED)) return;
    if (drawing_.renderer) {
      present_texture(screen);
    } else if (drawing_.wayland) {
      present_wayland(screen);
    } else {
      present_surface(screen);
    }
  }

  void mode_changed(uint8_t mode, const Screen& screen) override {
    if (mode == 0x13) {
      SDL_ShowWindow(window_);
      shown_ = true;
      repaint_ = true;
      present(screen);
    } else {
      // Text mode: this monitor has nothing more to show, and the window goes.
      SDL_HideWindow(window_);
      shown_ = false;
    }
  }

 private:
  void present_texture(const Screen& screen) {
    void* out;
    int pitch;
    if (SDL_LockTexture(drawing_.texture, nullptr, &out, &pitch) != 0) return;
    draw_scaled(screen.pixels, colours_.pixels(*screen.palette), texture_columns_,
                machine::screen_height, static_cast<uint8_t*>(out), pitch);
    SDL_UnlockTexture(drawing_.texture);
    int w, h;
    SDL_GetRendererOutputSize(drawing_.renderer, &w, &h);
    SDL_Rect dst = picture_rect(w, h);
    SDL_SetRenderDrawColor(drawing_.renderer, 0, 0, 0, 255);
    SDL_RenderClear(drawing_.renderer);
    SDL_RenderCopy(drawing_.renderer, drawing_.texture, nullptr, &dst);
    SDL_RenderPresent(drawing_.renderer);
  }

  // The picture scaled into a `w` x `h` framebuffer of 32-bit pixels, and the bars
  // around it where `whole`, `black` being the framebuffer's black.
  void draw_framebuffer(const Screen& screen, uint8_t* pixels, int pitch, int w, int h,
                        PixelFormat format, uint32_t black, bool whole) {
    if (w != framebuffer_w_ || h != framebuffer_h_) {
      framebuffer_w_ = w;
      framebuffer_h_ = h;
      picture_ = picture_rect(w, h);
      columns_ = scale_columns(picture_.w);
    }
    if (whole) {
      for (int y = 0; y < h; y++) {
        std::fill_n(reinterpret_cast<uint32_t*>(pixels + ptrdiff_t(y) * pitch), w, black);
      }
    }
    draw_scaled(screen.pixels, colours_.pixels(*screen.palette, format), columns_, picture_.h,
                pixels + picture_.y * pitch + picture_.x * 4, pitch);
  }

  // Scales straight into SDL's framebuffer of the window.
  void present_surface(const Screen& screen) {
    // The framebuffer is made again after a resize; its new pixels are undefined.
    SDL_Surface* target = SDL_GetWindowSurface(window_);
    if (!target || target->format->BytesPerPixel != 4) return;
    if (target != surface_ || target->w != framebuffer_w_ || target->h != framebuffer_h_) {
      surface_ = target;
      repaint_ = true;
    }
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return;
    draw_framebuffer(screen, static_cast<uint8_t*>(target->pixels), target->pitch, target->w,
                     target->h, pixel_format(target->format), SDL_MapRGB(target->format, 0, 0, 0),
                     repaint_);
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    // Only the picture changes from one refresh to the next; the bars after a repaint.
    if (repaint_) {
      SDL_UpdateWindowSurface(window_);
    } else {
      SDL_UpdateWindowSurfaceRects(window_, &picture_, 1);
    }
    repaint_ = false;
  }

  // Scales into the host's own buffers on a Wayland compositor.
  void present_wayland(const Screen& screen) {
    int w, h;
    SDL_GetWindowSize(window_, &w, &h);
    std::optional<WaylandFramebuffer::Pixels> target = drawing_.wayland->next(w, h);
    if (!target) return;
    draw_framebuffer(screen, target->data, target->pitch, w, h, PixelFormat{16, 8, 0}, 0,
                     repaint_ || target->fresh);
    drawing_.wayland->show(Rect{picture_.x, picture_.y, picture_.w, picture_.h});
    repaint_ = false;
  }

  void take_events() override {
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle(event);
    if (x_window_destroyed) throw Halt{0};
    if (wayland_keys_) take_wayland_keys();
  }

  void take_wayland_keys() {
    std::vector<XkbKey> keys = wayland_keys_->take();
    if (saver_ && !keys.empty()) throw Halt{0};
    for (const XkbKey& key : keys) {
      if (WindowKeys::toggles_full_screen(key)) toggle_full_screen();
    }
    keys_.wayland(keys, texts_, typed_);
    texts_.clear();
  }

  void sleep_on_events(int64_t t) override {
    SDL_Event event;
    int timeout_ms = int(std::max<int64_t>(0, t - now()) / 1'000'000);
    if (!SDL_WaitEventTimeout(&event, timeout_ms)) return;
    handle(event);
    take_events();  // the rest of what came with it: a key's text event
  }

  void handle(const SDL_Event& event) {
    if (saver_ && ends_saver(event)) throw Halt{0};
    switch (event.type) {
      case SDL_QUIT: throw Halt{quit_status()};
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) throw Halt{0};
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED) repaint_ = true;
        break;
      case SDL_KEYDOWN:
        if (wayland_keys_) break;  // the seat's own keyboard has it
        if (WindowKeys::toggles_full_screen(event.key.keysym)) {
          if (!event.key.repeat) toggle_full_screen();
        } else {
          keys_.key(event.key.keysym, typed_);
        }
        break;
      case SDL_TEXTINPUT:
        if (wayland_keys_) {
          texts_.emplace_back(event.text.text);
        } else {
          keys_.text(event.text.text, typed_);
        }
        break;
      default: break;
    }
  }

  // SDL (2.26) tells of a Wayland compositor gone only as a quit: then the display
  // connection holds the error, which is said, and the run fails.
  int quit_status() {
    if (!wayland_display_) return 0;
    int error = wl_display_get_error(wayland_display_);
    if (error == 0) return 0;
    const char* name = std::getenv("WAYLAND_DISPLAY");
    std::fprintf(stderr, "%s: lost the connection to the display server %s (%s)\n", program_name,
                 name && *name ? name : "wayland-0", std::strerror(error));
    return 1;
  }

  // Any key, button or wheel, and any move of the pointer after the first second. In
  // the first second only a move of more than a few pixels from where the pointer first
  // showed up counts: the window appearing under it and a hand settling on the mouse
  // move it too.
  bool ends_saver(const SDL_Event& event) {
    switch (event.type) {
      case SDL_KEYDOWN:
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEWHEEL: return true;
      case SDL_MOUSEMOTION:
        if (!pointer_seen_) {
          pointer_seen_ = true;
          pointer_x_ = event.motion.x;
          pointer_y_ = event.motion.y;
        }
        return now() >= settle_ns ||
               std::abs(event.motion.x - pointer_x_) + std::abs(event.motion.y - pointer_y_) >
                   settle_pixels;
      default: return false;
    }
  }

  void toggle_full_screen() {
    bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    repaint_ = true;
  }

  SDL_Window* window_;
  Drawing drawing_;
  wl_display* wayland_display_ = nullptr;
  ColourTable colours_;
  std::vector<uint16_t> texture_columns_ = scale_columns(machine::screen_width);
  // The framebuffer paths: SDL's surface of the window, the framebuffer's size, the
  // picture's place in it, and the source column of each of its columns.
  SDL_Surface* surface_ = nullptr;
  int framebuffer_w_ = 0, framebuffer_h_ = 0;
  SDL_Rect picture_{};
  std::vector<uint16_t> columns_;
  bool saver_;
  // Where the pointer first showed up in a saver's window.
  bool pointer_seen_ = false;
  int pointer_x_ = 0, pointer_y_ = 0;
  static constexpr int64_t settle_ns = 1'000'000'000;
  static constexpr int settle_pixels = 16;
  bool shown_ = false;
  bool repaint_ = true;  // the whole window, bars included, must be drawn again
  Console typed_;        // keys taken while waiting, until the machine next looks
  WindowKeys keys_;
  // On Wayland: the seat's keyboard, and SDL's texts since its keys were last taken.
  std::unique_ptr<WaylandKeyboard> wayland_keys_;
  std::vector<std::string> texts_;
};

// A framebuffer of SDL's the scaler can write: 32 bits a pixel.
bool has_surface(SDL_Window* window) {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  return surface && surface->format->BytesPerPixel == 4;
}

// Why no X display opened when SDL found none: the X server named cannot be reached
// (with the system's error for the connection where it left one), or SDL's own reason.
std::string x_failure() {
  errno = 0;
  if (Display* display = XOpenDisplay(nullptr)) {
    XCloseDisplay(display);
    return SDL_GetError();
  }
  std::string why = "cannot connect to its X server";
  if (errno != 0) why += std::string(": ") + std::strerror(errno);
  return why;
}

void set_hints(const WindowOptions& options) {
  // Only a real display server will do: with none, SDL would pick an off-screen driver
  // and the fire would burn unseen. SDL_VIDEODRIVER in the environment still wins.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
  // SDL's own handlers would turn SIGINT and SIGTERM into a window close.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The window's framebuffer, when asked for, is the plain one, not an OpenGL texture.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  // SDL keeps the display's screen saver off while its window is open (on Wayland
  // through the compositor's idle inhibitor), and drops a click that gives its window
  // the focus; a screen saver must do neither.
  if (options.saver) {
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  }
}

// SDL's video on the display the environment names; false with the reason in `why`.
bool start_video(std::string& why) {
  if (SDL_Init(SDL_INIT_VIDEO) == 0) return true;
  const std::string display = named_display();
  if (display.empty()) {
    why = std::string("no display server (") + SDL_GetError() + ")";
  } else {
    const char* x = std::getenv("DISPLAY");
    why = "cannot open a window on " + display + " (" + (x && *x ? x_failure() : SDL_GetError()) +
          ")";
  }
  return false;
}

// The window, hidden until the program sets its graphics mode: 960x720 and resizable,
// or for a saver the size of the screen; nullptr with what failed in `what`.
SDL_Window* create_window(const WindowOptions& options, const char*& what) {
  SDL_Rect place{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, window_width, window_height};
  Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE;
  if (options.saver) {
    // The window manager makes it full screen; where there is none to ask (X without
    // one), it is already the size of the screen and has no frame.
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS;
    what = "cannot find the screen's size";
    if (SDL_GetDisplayBounds(0, &place) != 0) return nullptr;
  }
  what = "cannot open a window";
  SDL_Window* window = SDL_CreateWindow("torvex", place.x, place.y, place.w, place.h, flags);
  if (window && options.saver) SDL_ShowCursor(SDL_DISABLE);
  return window;
}

// A renderer where OpenGL runs on a GPU, else nullptr.
SDL_Renderer* gpu_renderer(SDL_Window* window) {
  if (!may_have_gpu(window)) return nullptr;
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
  if (renderer && !on_gpu(renderer)) {
    SDL_DestroyRenderer(renderer);
    renderer = nullptr;
  }
  return renderer;
}

// The cheapest way to draw in `window`: the GPU where there is one, else the window's
// framebuffer, else whatever renderer SDL has. False with what failed in `what`.
bool choose_drawing(SDL_Window* window, Drawing& drawing, const char*& what) {
  what = "cannot draw in the window";
  drawing.renderer = gpu_renderer(window);
  if (!drawing.renderer) {
    // Asked for only now: a renderer made before may have made the window anew.
    SDL_SysWMinfo info = system_info(window);
    if (info.subsystem == SDL_SYSWM_WAYLAND) {
      drawing.wayland = WaylandFramebuffer::open(info.info.wl.display, info.info.wl.surface);
      if (drawing.wayland) return true;
    } else if (has_surface(window)) {
      return true;
    }
    drawing.renderer = SDL_CreateRenderer(window, -1, 0);
    if (!drawing.renderer) return false;
  }
  drawing.texture =
      SDL_CreateTexture(drawing.renderer, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING,
                        machine::screen_width, machine::screen_height);
  return drawing.texture != nullptr;
}

}  // namespace

std::string named_display() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  std::string named;
  if (x && *x) named = std::string("display ") + x;
  if (wayland && *wayland) {
    named += (named.empty() ? "" : " or ") + std::string("Wayland display ") + wayland;
  }
  return named;
}

std::unique_ptr<machine::Host> open_window_host(std::string& why, WindowOptions options) {
  program_name = options.program;
  set_hints(options);
  QuietStderr quiet;
  if (!xlib_error_handler) xlib_error_handler = XSetErrorHandler(before_sdl_error);
  if (!start_video(why)) return nullptr;
  const std::string display = named_display();
  const std::string on_display = display.empty() ? "" : " on " + display;
  const char* what;
  SDL_Window* window = create_window(options, what);
  Drawing drawing;
  if (window) {
    XSetIOErrorHandler(on_display_lost);
    sdl_error_handler = XSetErrorHandler(over_sdl_error);
    if (choose_drawing(window, drawing, what)) {
      return std::make_unique<WindowHost>(window, std::move(drawing), options);
    }
  }
  why = what + on_display + " (" + SDL_GetError() + ")";
  drawing.wayland.reset();
  if (drawing.renderer) SDL_DestroyRenderer(drawing.renderer);
  if (window) SDL_DestroyWindow(window);
  SDL_Quit();
  return nullptr;
}

}  // namespace hosts
