#include "hosts/record/output_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <pthread.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "hosts/shared/fatal_signals.h"
#include "hosts/shared/stop_signals.h"

namespace hosts {

namespace {

constexpr size_t buffer_size = 64 * 1024;
// How long a write may wait for room once a stop signal has arrived, and how often a
// wait looks at the stop signals.
constexpr auto stop_grace = std::chrono::milliseconds(100);
constexpr int poll_ms = 20;

std::string message(const std::string& name, const std::string& why) {
  return "cannot write " + name + ": " + why;
}

std::string message(const std::string& name, int error) {
  return message(name, std::strerror(error));
}

// When the folder is what cannot be written: "cannot write in DIR: OS error".
std::string folder_message(const std::string& dir, int error) {
  return "cannot write in " + dir + ": " + std::strerror(error);
}

std::string folder_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_in_folder(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A link in /proc (such as /proc/self/fd/1) names an open file rather than a path;
// what it leads to is opened through the link itself.
bool in_proc(const std::string& dir) {
  struct statfs fs;
  return statfs(dir.c_str(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// Whether `path` is in a folder of open descriptors, /proc/self/fd or /proc/PID/fd.
bool descriptor_folder(const std::string& path) {
  char real[PATH_MAX];
  std::string dir = folder_of(path);
  if (!realpath(dir.c_str(), real)) return false;
  std::string r = real;
  return r.size() > 3 && r.compare(r.size() - 3, 3, "/fd") == 0;
}

// Holds off every signal in this thread while it lives, for the moment a file has a
// second name in the folder.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &saved_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t saved_;
};

// A short hidden name, so that a target of the longest name the folder allows still
// has room beside it.
void temp_name(char (&name)[16]) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  uint64_t bits = 0;
  if (getrandom(&bits, sizeof bits, 0) != ssize_t(sizeof bits)) {
    bits = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
           (uint64_t(getpid()) << 32);
  }
  std::memcpy(name, ".torvex-", 8);
  for (int i = 8; i < 14; i++, bits /= 36) name[i] = letters[bits % 36];
  name[14] = '\0';
}

// Where a folder has no nameless files, the temporary file has a name until commit.
// These are those names, for the signal handler that removes them when a signal that
// stops the process by default arrives; slots change only with signals held.
struct NamedTemp {
  volatile int dir_fd = -1;
  char name[16];
};
NamedTemp named_temps[16];

void remove_named_temps(int sig) {
  for (NamedTemp& t : named_temps) {
    if (t.dir_fd >= 0) unlinkat(t.dir_fd, t.name, 0);
  }
  // The handler was reset on entry: the signal does what it would have done.
  raise(sig);
}

void remove_named_temps_on_fatal_signals() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action {};
  action.sa_handler = remove_named_temps;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  // A signal with a handler of its own, or ignored, does not end the process here.
  auto take = [&](int sig) {
    struct sigaction before;
    if (sigaction(sig, nullptr, &before) == 0 && before.sa_handler == SIG_DFL) {
      sigaction(sig, &action, nullptr);
    }
  };
  for (int sig : hosts::fatal_signals()) take(sig);
}

}  // namespace

Target find_target(const std::string& path) {
  Target t;
  struct stat st;
  if (path == "-") {
    t.kind = Target::Kind::standard_output;
    t.name = "standard output";
    if (fstat(STDOUT_FILENO, &st) != 0) throw OutputError(message(t.name, errno));
    t.dev = st.st_dev;
    t.ino = st.st_ino;
    return t;
  }
  t.name = path;
  std::string p = path;
  for (int links = 0;; links++) {
    if (lstat(p.c_str(), &st) != 0) {
      if (errno != ENOENT) throw OutputError(message(t.name, errno));
      // No new file can be made in /proc: there a name that is missing is a descriptor
      // that is not open (/dev/fd/7 with 7 closed), or a process that has ended.
      if (in_proc(folder_of(p)))
        throw OutputError(message(t.name, descriptor_folder(p) ? EBADF : ENOENT));
      std::string name = name_in_folder(p);
      if (name.empty()) throw OutputError(message(t.name, EISDIR));
      t.kind = Target::Kind::replace;
      t.path = p;
      struct stat dir;
      if (stat(folder_of(p).c_str(), &dir) == 0) {
        t.dev = dir.st_dev;
        t.ino = dir.st_ino;
        t.new_name = name;
      } else {
        t.new_name = p;  // opening it will say what is wrong with its folder
      }
      return t;
    }
    if (!S_ISLNK(st.st_mode)) break;
    if (in_proc(folder_of(p))) {
      if (stat(p.c_str(), &st) != 0) throw OutputError(message(t.name, errno));
      t.kind = Target::Kind::in_place;
      t.path = p;
      t.dev = st.st_dev;
      t.ino = st.st_ino;
      return t;
    }
    if (links == 40) throw OutputError(message(t.name, ELOOP));
    char link[PATH_MAX];
    ssize_t n = readlink(p.c_str(), link, sizeof link);
    if (n < 0) throw OutputError(message(t.name, errno));
    if (size_t(n) == sizeof link) throw OutputError(message(t.name, ENAMETOOLONG));
    std::string to(link, size_t(n));
    p = to[0] == '/' ? to : folder_of(p) + "/" + to;
  }
  if (S_ISDIR(st.st_mode)) throw OutputError(message(t.name, EISDIR));
  t.kind = S_ISREG(st.st_mode) ? Target::Kind::replace : Target::Kind::in_place;
  t.path = p;
  t.dev = st.st_dev;
  t.ino = st.st_ino;
  return t;
}

OutputFile::OutputFile(const Target& target) : name_(target.name) {
  buffer_.reserve(buffer_size);
  switch (target.kind) {
    case Target::Kind::standard_output:
      fd_ = STDOUT_FILENO;
      owns_fd_ = false;
      break;
    case Target::Kind::in_place: open_in_place(target.path); break;
    case Target::Kind::replace:
      open_beside(target.path);
      if (target.new_name.empty()) keep_owner_and_mode();
      break;
  }
  struct stat st;
  if (fstat(fd_, &st) == 0) polled_ = !S_ISREG(st.st_mode);
  // A regular file written from where it stands, not appended to, can have what was
  // written rewritten.
  int flags = fcntl(fd_, F_GETFL);
  start_ = polled_ || flags < 0 || (flags & O_APPEND) ? -1 : lseek(fd_, 0, SEEK_CUR);
}

void OutputFile::open_in_place(const std::string& path) {
  // Without O_NONBLOCK the open of a FIFO waits for a reader where no signal can end
  // the wait; with it, the open fails until there is one.
  for (;;) {
    fd_ = open(path.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ >= 0) return;
    int error = errno;
    struct stat st;
    bool no_reader = error == ENXIO && stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
    if (error != EINTR && !no_reader) throw OutputError(message(name_, error));
    check_stop_signals();
    poll(nullptr, 0, poll_ms);
  }
}

void OutputFile::open_beside(const std::string& path) {
  std::string dir = folder_of(path);
  base_ = name_in_folder(path);
  dir_fd_ = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd_ < 0) {
    int error = errno;
    throw OutputError(error == ENOENT ? message(name_, error) : folder_message(dir, error));
  }
  // No nameless files in this file system, or no /proc to name one by.
  int error = open_nameless();
  if (error == EOPNOTSUPP || error == EISDIR || error == ENOENT) error = open_named_temp();
  if (error != 0) {
    close(dir_fd_);
    dir_fd_ = -1;
    temp_[0] = '\0';
    throw OutputError(folder_message(dir, error));
  }
}

int OutputFile::open_nameless() {
  fd_ = openat(dir_fd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd_ < 0) return errno;
  // The file is given its name at commit through its link in /proc/self/fd; where there
  // is no /proc (a fresh chroot, some containers) it is named from the start instead.
  struct stat st;
  if (stat(proc_link().c_str(), &st) != 0) {
    close(fd_);
    fd_ = -1;
    return ENOENT;
  }
  nameless_ = true;
  return 0;
}

int OutputFile::open_named_temp() {
  remove_named_temps_on_fatal_signals();
  SignalsHeld held;
  NamedTemp* slot = nullptr;
  for (NamedTemp& t : named_temps) {
    if (t.dir_fd < 0) slot = &t;
  }
  if (!slot) return EMFILE;
  for (int tries = 0; tries < 100; tries++) {
    temp_name(temp_);
    fd_ = openat(dir_fd_, temp_, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ >= 0 || errno != EEXIST) break;
  }
  if (fd_ < 0) return errno;
  std::memcpy(slot->name, temp_, sizeof temp_);
  slot->dir_fd = dir_fd_;
  return 0;
}

void OutputFile::keep_owner_and_mode() {
  struct stat st;
  if (fstatat(dir_fd_, base_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
    return;
  }
  // Owner first, as a change of owner may clear mode bits. Where the owner cannot be
  // given, the group may still be.
  if (fchown(fd_, st.st_uid, st.st_gid) != 0 && fchown(fd_, uid_t(-1), st.st_gid) != 0) {
    // Neither: the file is the recorder's own, as a new one would be.
  }
  fchmod(fd_, st.st_mode & 0777);
}

std::string OutputFile::proc_link() const { return "/proc/self/fd/" + std::to_string(fd_); }

OutputFile::OutputFile(OutputFile&& o) noexcept
    : name_(std::move(o.name_)),
      base_(std::move(o.base_)),
      fd_(o.fd_),
      dir_fd_(o.dir_fd_),
      nameless_(o.nameless_),
      polled_(o.polled_),
      owns_fd_(o.owns_fd_),
      start_(o.start_),
      buffer_(std::move(o.buffer_)),
      failure_(std::move(o.failure_)),
      error_(o.error_) {
  std::memcpy(temp_, o.temp_, sizeof temp_);
  o.fd_ = -1;
  o.dir_fd_ = -1;
  o.temp_[0] = '\0';
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard() noexcept {
  if (fd_ >= 0 && owns_fd_) close(fd_);
  fd_ = -1;
  if (dir_fd_ < 0) return;
  if (temp_[0]) {
    SignalsHeld held;
    unlinkat(dir_fd_, temp_, 0);
    forget_temp();
  }
  close(dir_fd_);
  dir_fd_ = -1;
}

void OutputFile::forget_temp() noexcept {
  for (NamedTemp& t : named_temps) {
    if (t.dir_fd == dir_fd_ && std::strcmp(t.name, temp_) == 0) t.dir_fd = -1;
  }
  temp_[0] = '\0';
}

bool OutputFile::is_terminal() const { return isatty(fd_) == 1; }

void OutputFile::note(int error) noexcept {
  if (failure_.empty()) {
    failure_ = message(name_, error);
    error_ = error;
  }
}

void OutputFile::error() const {
  if (error_ == EPIPE) throw ReaderGone(failure_);
  throw OutputError(failure_.empty() ? message(name_, EIO) : failure_);
}

void OutputFile::fail(int error) const {
  if (error == EPIPE) throw ReaderGone(message(name_, error));
  throw OutputError(message(name_, error));
}

void OutputFile::fail(const std::string& why) const { throw OutputError(message(name_, why)); }

bool OutputFile::put(const void* data, size_t size) noexcept {
  if (!failure_.empty()) return false;
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (buffer_.size() + size > buffer_size) {
    if (!drain(buffer_.data(), buffer_.size())) return false;
    buffer_.clear();
  }
  if (size >= buffer_size) return drain(bytes, size);
  buffer_.insert(buffer_.end(), bytes, bytes + size);
  return true;
}

bool OutputFile::drain(const uint8_t* data, size_t size) noexcept {
  while (size > 0) {
    if (polled_ && !wait_writable()) return false;
    ssize_t n = ::write(fd_, data, size);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      note(errno);
      return false;
    }
    data += n;
    size -= size_t(n);
  }
  return true;
}

bool OutputFile::wait_writable() noexcept {
  std::chrono::steady_clock::time_point give_up{};
  for (;;) {
    pollfd p{fd_, POLLOUT, 0};
    int ready = poll(&p, 1, poll_ms);
    // An error or a hang-up shows as readiness: the write says what it is.
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) {
      note(errno);
      return false;
    }
    if (!hosts::StopSignals::pending()) continue;
    auto now = std::chrono::steady_clock::now();
    if (give_up == std::chrono::steady_clock::time_point{}) {
      give_up = now + stop_grace;
    } else if (now >= give_up) {
      if (failure_.empty()) failure_ = message(name_, "stopped while its reader was not reading");
      return false;
    }
  }
}

void OutputFile::rewrite(uint64_t at, const void* data, size_t size) {
  if (!drain(buffer_.data(), buffer_.size())) error();
  buffer_.clear();
  errno = EIO;  // what a short write without an error means
  if (pwrite(fd_, data, size, start_ + off_t(at)) != ssize_t(size)) fail(errno);
}

void OutputFile::commit() {
  if (!drain(buffer_.data(), buffer_.size())) error();
  buffer_.clear();
  if (!owns_fd_) return;
  if (dir_fd_ < 0) {
    int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) fail(errno);
    return;
  }
  SignalsHeld held;
  if (nameless_) {
    // The nameless file gets a hidden name first and is renamed over the target, so
    // that the target is replaced in one step; meanwhile no signal can end the process.
    std::string self = proc_link();
    int linked = -1;
    for (int tries = 0; linked != 0 && tries < 100; tries++) {
      temp_name(temp_);
      linked = linkat(AT_FDCWD, self.c_str(), dir_fd_, temp_, AT_SYMLINK_FOLLOW);
      if (linked != 0 && errno != EEXIST) break;
    }
    if (linked != 0) {
      int error = errno;
      temp_[0] = '\0';
      fail(error);
    }
  }
  int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0 || renameat(dir_fd_, temp_, dir_fd_, base_.c_str()) != 0) {
    int error = errno;
    discard();  // while a signal held off still cannot end the process
    fail(error);
  }
  forget_temp();
}

}  // namespace hosts
