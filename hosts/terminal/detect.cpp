#include "hosts/terminal/detect.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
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

Detection ask_terminal(int in, int out, int64_t timeout_ns, const Questions& questions) {
  Detection found;
  termios saved;
  if (tcgetattr(in, &saved) != 0) return found;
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
    return found;
  }

  if (questions.kitty && questions.shared_memory) found.probe = one_pixel_object();
  const std::string queries = detection_queries(questions.kitty, found.probe, questions.colour);
  size_t written = 0;
  while (written < queries.size()) {
    ssize_t n = write(out, queries.data() + written, queries.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += size_t(n);
  }
  const int64_t asked = found.asked = monotonic_ns();
  const int64_t deadline = asked + timeout_ns;
  TerminalAnswers& answers = found.answers;
  // A key ends the wait: the program ends at it, and the answers still owed are read
  // at the end.
  while (written == queries.size() && !answers.answered && found.input.keys().empty()) {
    int64_t left = deadline - monotonic_ns();
    if (left <= 0) break;
    // Up to the end of the answers the terminal was asked for: a block at a time.
    char block[64];
    ssize_t n = read_within(in, left, block, sizeof block);
    if (n < 0) continue;
    if (n == 0) break;
    for (ssize_t i = 0; i < n; i++) {
      Reply reply;
      if (!found.input.feed(block[i], reply)) continue;
      answers.take(reply);
      if (answers_probe(reply)) release_probe(found.probe);
    }
  }
  if (answers.answered) {
    found.round_trip = std::max<int64_t>(monotonic_ns() - asked, 1);
    // What may still begin a reply stays held only while replies are owed.
    found.input.flush();
  }
  tcsetattr(in, TCSANOW, &saved);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return found;
}

ssize_t read_within(int in, int64_t left, char* block, size_t size) {
  pollfd p{in, POLLIN, 0};
  int ready = poll(&p, 1, int((left + 999'999) / 1'000'000));
  if (ready < 0) return errno == EINTR ? -1 : 0;
  if (ready == 0) return 0;
  ssize_t n = read(in, block, size);
  if (n < 0) return errno == EINTR || errno == EAGAIN ? -1 : 0;
  return n;
}

bool answers_probe(const Reply& reply) {
  return reply.kind == Reply::kitty_graphics && reply.numbers[0] == 32;
}

void release_probe(std::string& probe) {
  // The terminal unlinks what it has read; one it could not read is still there.
  if (!probe.empty()) shm_unlink(probe.c_str());
  probe.clear();
}

}  // namespace hosts
