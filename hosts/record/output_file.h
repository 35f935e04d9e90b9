// Where an output goes, and a file there that appears whole or not at all.
//
// A path is followed through its symbolic links to the final target. A regular file
// there, or a name not yet taken, is written as a nameless file in the target's folder
// and put in place by commit(): until then the target is untouched, and whatever way
// the process ends, nothing of an uncommitted file is left. A replaced file keeps its
// permission bits, and its owner and group where the process may set them; a link on
// the way stays a link. "-" is standard output. Anything else that exists (a device, a
// FIFO, a descriptor of /proc/self/fd, hence /dev/stdout) is written in place:
// renaming over it would replace the node.
//
// Writes to anything but a regular file wait in poll() rather than in write(), so that
// a stop signal (hosts/shared/stop_signals.h) is seen however long the reader leaves the
// data unread: after one, an output that cannot be written for a tenth of a second is
// given up. Opening a FIFO waits for its reader the same way.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace hosts {

// What failed, for people: "cannot write PATH: OS error".
struct OutputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The reader of a pipe closed its end (EPIPE): the end of a pipeline such as
// `torvex-record --raw - | head`, not a fault to report.
struct ReaderGone : OutputError {
  using OutputError::OutputError;
};

// Where a path given by a person leads.
struct Target {
  enum class Kind { standard_output, in_place, replace };
  Kind kind;
  std::string name;  // for messages: the path as given, or "standard output"
  std::string path;  // what is opened: the links' final target, or the path itself
  // Two targets are the same place when these are equal: the node that is there, or for
  // a name not yet taken, its folder's node and the name.
  dev_t dev = 0;
  ino_t ino = 0;
  std::string new_name;

  bool same_place(const Target& other) const {
    return dev == other.dev && ino == other.ino && new_name == other.new_name;
  }
};

// Follows `path` ("-" for standard output). Throws OutputError when it cannot be
// written whatever happens next: a folder, a loop of links, standard output closed.
Target find_target(const std::string& path);

class OutputFile {
 public:
  // Opens the target; a FIFO's open waits for a reader. Throws OutputError, or
  // machine::Halt once a stop signal arrives while waiting.
  explicit OutputFile(const Target& target);
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&&) = delete;
  ~OutputFile();  // an uncommitted new file is discarded

  const std::string& name() const { return name_; }
  bool is_terminal() const;

  // Buffers and writes. put() is for callbacks of C libraries: it returns false on
  // failure instead of throwing, and error() then throws what failed.
  bool put(const void* data, size_t size) noexcept;
  void write(const void* data, size_t size) {
    if (!put(data, size)) error();
  }
  bool failed() const { return !failure_.empty(); }
  // Whether bytes already written can be written again, and doing it: `size` bytes at
  // `at` bytes from the first this file wrote. Throws OutputError.
  bool can_rewrite() const { return start_ >= 0; }
  void rewrite(uint64_t at, const void* data, size_t size);
  // Writes what is buffered and puts the file in place. Throws OutputError.
  void commit();
  // Throws the OutputError of the failed put(); for OS error `error`; for a reason.
  // A broken pipe is a ReaderGone.
  [[noreturn]] void error() const;
  [[noreturn]] void fail(int error) const;
  [[noreturn]] void fail(const std::string& why) const;

 private:
  // The constructor's ways to a file: opening what is there; or beside the target, a
  // nameless file or else a named temporary one (these two return an OS error or 0);
  // and the replaced file's owner and mode for the new one.
  void open_in_place(const std::string& path);
  void open_beside(const std::string& path);
  int open_nameless();
  int open_named_temp();
  void keep_owner_and_mode();
  std::string proc_link() const;  // the open file's link in /proc/self/fd

  bool drain(const uint8_t* data, size_t size) noexcept;
  bool wait_writable() noexcept;
  void note(int error) noexcept;
  void discard() noexcept;
  void forget_temp() noexcept;  // the temporary name is gone or now the target's

  std::string name_;
  std::string base_;  // the target's name in its folder, when replacing
  int fd_ = -1;
  int dir_fd_ = -1;        // the target's folder, when replacing
  bool nameless_ = false;  // an O_TMPFILE; otherwise temp_ names it in the folder
  char temp_[16] = {};
  bool polled_ = false;  // not a regular file: writes wait in poll()
  bool owns_fd_ = true;  // false for standard output
  off_t start_ = -1;     // where the first byte went, for rewrite(); -1: cannot
  std::vector<uint8_t> buffer_;
  std::string failure_;
  int error_ = 0;  // the OS error of failure_, if any
};

}  // namespace hosts
