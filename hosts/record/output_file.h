// A file that appears whole or not at all.
//
// A regular file (or a new name) is written beside its target under a hidden temporary
// name and renamed over it by commit(); until then the target is untouched, and an
// uncommitted file is removed. "-" is standard output. Anything else that exists, such
// as a device or a pipe, is written directly: renaming over it would replace the node.
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>

namespace hosts {

// What failed, for people: "cannot write PATH: OS error".
struct OutputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class OutputFile {
 public:
  explicit OutputFile(std::string path);  // throws OutputError
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  const std::string& path() const { return path_; }
  std::FILE* stream() { return stream_; }

  void write(const void* data, size_t size);  // throws OutputError
  // Flushes, closes and puts the file in place. Throws OutputError.
  void commit();
  // Throws the OutputError for the last failed operation on stream().
  [[noreturn]] void fail(int error) const;

 private:
  std::string path_;
  std::string temp_;  // empty when writing in place
  std::FILE* stream_ = nullptr;
  bool is_stdout_ = false;
};

}  // namespace hosts
