// Loaded with LD_PRELOAD: what a shell does to a job's terminal while the job is stopped,
// done once at the worst moment. At the first read() of a terminal that has input
// waiting, between the look that found it and the read, the shell's standard input
// (descriptor 0) is made blocking (as readline does when it finds it non-blocking), the
// input is read from it (as the shell reads what was typed), the terminal is set back to
// a line at a time with echo (the shell's own settings), and SIGCONT arrives (fg). A read
// that blocks then waits for a whole line; one that does not returns at once, and the
// process takes the terminal again.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>

extern "C" ssize_t read(int fd, void* buf, size_t count) {
  using Read = ssize_t (*)(int, void*, size_t);
  static const auto real = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
  static bool done = false;
  int waiting = 0;
  termios settings;
  if (!done && tcgetattr(fd, &settings) == 0 && ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0) {
    done = true;
    fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) & ~O_NONBLOCK);
    char taken[256];
    while (waiting > 0) {
      ssize_t n = real(STDIN_FILENO, taken, sizeof taken);
      if (n <= 0) break;
      waiting -= int(n);
    }
    settings.c_lflag |= ICANON | ECHO;
    tcsetattr(fd, TCSANOW, &settings);
    raise(SIGCONT);
  }
  return real(fd, buf, count);
}
