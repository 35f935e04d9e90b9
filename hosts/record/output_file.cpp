#include "hosts/record/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace hosts {

namespace {

std::string message(const std::string& path, int error) {
  return "cannot write " + path + ": " + std::strerror(error);
}

mode_t file_mode() {
  // New files get the permissions any other program's would: 0666 less the umask.
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
  if (path_ == "-") {
    is_stdout_ = true;
    stream_ = stdout;
    return;
  }
  struct stat st;
  if (stat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) throw OutputError(message(path_, EISDIR));
    stream_ = std::fopen(path_.c_str(), "wb");
    if (!stream_) throw OutputError(message(path_, errno));
    return;
  }
  size_t slash = path_.rfind('/');
  std::string dir = slash == std::string::npos ? "" : path_.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  temp_ = dir + "." + base + ".XXXXXX";
  int fd = mkstemp(temp_.data());
  if (fd < 0) {
    int error = errno;
    temp_.clear();
    throw OutputError(message(path_, error));
  }
  fchmod(fd, file_mode());
  stream_ = fdopen(fd, "wb");
  if (!stream_) {
    int error = errno;
    close(fd);
    unlink(temp_.c_str());
    temp_.clear();
    throw OutputError(message(path_, error));
  }
}

OutputFile::~OutputFile() {
  if (stream_ && !is_stdout_) std::fclose(stream_);
  if (!temp_.empty()) unlink(temp_.c_str());
}

void OutputFile::fail(int error) const { throw OutputError(message(path_, error)); }

void OutputFile::write(const void* data, size_t size) {
  if (std::fwrite(data, 1, size, stream_) != size) fail(errno);
}

void OutputFile::commit() {
  if (std::fflush(stream_) != 0) fail(errno);
  if (is_stdout_) return;
  std::FILE* s = stream_;
  stream_ = nullptr;
  if (std::fclose(s) != 0) fail(errno);
  if (temp_.empty()) return;
  if (std::rename(temp_.c_str(), path_.c_str()) != 0) fail(errno);
  temp_.clear();
}

}  // namespace hosts
