#include "hosts/terminal/detect.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "hosts/shared/real_time.h"

namespace hosts {

namespace {

// A shared memory object of one RGB pixel for the terminal to read, or "" if there is
// none to be had.
std::string one_pixel_object() {
  std::string name = "/torvex-" + std::to_string(getpid()) + "-query";
  int fd = shm_open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return "";
  const char pixel[3] = {0, 0, 0};
  bool ok = write(fd, pixel, 3) == 3;
  close(fd);
  if (!ok) {
    shm_unlink(name.c_str());
    return "";
  }
  return name;
}

}  // namespace

TerminalAnswers ask_terminal(int in, int out, int64_t timeout_ns, bool ask_colour,
                             std::string& typed) {
  TerminalAnswers answers;
  termios saved;
  if (tcgetattr(in, &saved) != 0) return answers;
  // The answers unechoed as they come; Ctrl+C a byte like any key typed meanwhile.
  termios quiet = saved;
  quiet.c_lflag &= ~tcflag_t(ECHO | ICANON | ISIG | IEXTEN);
  quiet.c_iflag &= ~tcflag_t(ICRNL | INLCR | IGNCR | IXON);
  quiet.c_cc[VMIN] = 1;
  quiet.c_cc[VTIME] = 0;
  // A signal that would end or stop the process waits until the settings are back.
  sigset_t stops, before;
  sigemptyset(&stops);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP}) sigaddset(&stops, sig);
  sigprocmask(SIG_BLOCK, &stops, &before);
  if (tcsetattr(in, TCSANOW, &quiet) != 0) {
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return answers;
  }

  const std::string object = one_pixel_object();
  const std::string queries = detection_queries(object, ask_colour);
  size_t written = 0;
  while (written < queries.size()) {
    ssize_t n = write(out, queries.data() + written, queries.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += size_t(n);
  }
  InputFilter filter;
  const int64_t deadline = monotonic_ns() + timeout_ns;
  while (written == queries.size() && !answers.answered) {
    int64_t left = deadline - monotonic_ns();
    if (left <= 0) break;
    pollfd p{in, POLLIN, 0};
    int ready = poll(&p, 1, int((left + 999'999) / 1'000'000));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char byte;
    ssize_t n = read(in, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    Reply reply;
    if (filter.feed(byte, reply)) answers.take(reply);
  }
  // What may still begin a reply stays held only while replies are owed.
  if (answers.answered) filter.flush();
  typed += filter.keys();
  if (!object.empty()) shm_unlink(object.c_str());  // the terminal unlinks it if it read it
  tcsetattr(in, TCSANOW, &saved);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return answers;
}

}  // namespace hosts
