// destroy_window ID: destroys X11 window ID from a client of its own, as another program
// on the display may (a window manager's kill of one window, a script's cleanup).
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: destroy_window WINDOW_ID\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "destroy_window: cannot open display %s\n", XDisplayName(nullptr));
    return 1;
  }
  XDestroyWindow(display, Window(std::strtoul(argv[1], nullptr, 0)));
  XCloseDisplay(display);
  return 0;
}
