// saver_daemon [WxH]: a stand-in for a screen-saver daemon, driven by the test script.
//
// Makes an override-redirect window (the whole screen, or W x H at 0,0) with a black
// background, maps it, and prints "window 0xID". Then reads commands, one a line, and
// answers each with a line:
//   run PROGRAM ARGS...  starts PROGRAM with XSCREENSAVER_WINDOW=0xID, as the daemon
//                        runs a hack: "pid N"
//   resize W H           resizes the window: "ok"
//   term                 sends the program SIGTERM and waits for its end
//   destroy              destroys the window and waits for the program's end, if it
//                        started one ("ok" if not)
// The two last answer "ended STATUS SECONDS", the exit status, or -N for a death by
// signal N (a daemon tells the two apart, as a shell does not), and the time from the signal or the
// destruction to the end, or "hung" after 10 s (the program is then killed).
#include <X11/Xlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

pid_t child = -1;

// The exit status, or -N for a death by signal N.
int end_status(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status); }

void await_end(std::chrono::steady_clock::time_point since) {
  for (;;) {
    int status;
    if (waitpid(child, &status, WNOHANG) == child) {
      std::chrono::duration<double> took = std::chrono::steady_clock::now() - since;
      std::printf("ended %d %.3f\n", end_status(status), took.count());
      child = -1;
      return;
    }
    if (std::chrono::steady_clock::now() - since > std::chrono::seconds(10)) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
      child = -1;
      std::printf("hung\n");
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

int main(int argc, char** argv) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "saver_daemon: cannot open display %s\n", XDisplayName(nullptr));
    return 1;
  }
  int screen = DefaultScreen(display);
  unsigned width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
  if (argc == 2 && std::sscanf(argv[1], "%ux%u", &width, &height) != 2) {
    std::fprintf(stderr, "usage: saver_daemon [WxH]\n");
    return 2;
  }
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = BlackPixel(display, screen);
  Window window =
      XCreateWindow(display, RootWindow(display, screen), 0, 0, width, height, 0, CopyFromParent,
                    InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
  XMapRaised(display, window);
  XSync(display, False);
  char id[32];
  std::snprintf(id, sizeof id, "0x%lX", window);  // as the daemon writes it
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::printf("window %s\n", id);

  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "run") {
      std::vector<std::string> args;
      for (std::string word; words >> word;) args.push_back(word);
      std::vector<char*> argv_child;
      for (std::string& arg : args) argv_child.push_back(arg.data());
      argv_child.push_back(nullptr);
      child = fork();
      if (child == 0) {
        close(ConnectionNumber(display));
        setenv("XSCREENSAVER_WINDOW", id, 1);
        execv(argv_child[0], argv_child.data());
        std::perror("saver_daemon: exec");
        _exit(127);
      }
      std::printf("pid %d\n", int(child));
    } else if (command == "resize") {
      unsigned w, h;
      words >> w >> h;
      XResizeWindow(display, window, w, h);
      XSync(display, False);
      std::printf("ok\n");
    } else if (command == "term" && child > 0) {
      auto since = std::chrono::steady_clock::now();
      kill(child, SIGTERM);
      await_end(since);
    } else if (command == "destroy") {
      auto since = std::chrono::steady_clock::now();
      XDestroyWindow(display, window);
      XSync(display, False);
      if (child > 0) {
        await_end(since);
      } else {
        std::printf("ok\n");
      }
    } else {
      std::printf("unknown command '%s'\n", command.c_str());
    }
  }
  if (child > 0) kill(child, SIGKILL);
  XCloseDisplay(display);
  return 0;
}
