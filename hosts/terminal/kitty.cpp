#include "hosts/terminal/kitty.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>

#include "hosts/shared/sequence_text.h"

namespace hosts {

namespace {

constexpr size_t rgb_size = size_t(machine::screen_size) * 3;
constexpr size_t chunk = 4096;  // base64 bytes a command at most

}  // namespace

Rect fit_cells(const TerminalSize& size) {
  Rect r;
  if (size.cols <= 0 || size.rows <= 0) return r;
  int64_t cw = size.width_px > 0 && size.height_px > 0 ? size.width_px : size.cols;
  int64_t ch = size.width_px > 0 && size.height_px > 0 ? size.height_px : 2 * size.rows;
  Rect px = fit_4_3(int(cw), int(ch));
  // Back to cells, rounded to nearest.
  r.w = std::clamp(int((2 * px.w * size.cols + cw) / (2 * cw)), 1, size.cols);
  r.h = std::clamp(int((2 * px.h * size.rows + ch) / (2 * ch)), 1, size.rows);
  r.x = (size.cols - r.w) / 2;
  r.y = (size.rows - r.h) / 2;
  return r;
}

KittyEncoder::KittyEncoder(bool shared_memory)
    : shared_memory_(shared_memory),
      rgb_(rgb_size + 1),
      prefix_("/torvex-" + std::to_string(getpid()) + "-") {}

KittyEncoder::~KittyEncoder() { forget_last(); }

void KittyEncoder::forget_last() {
  if (!last_object_.empty()) shm_unlink(last_object_.c_str());
  last_object_.clear();
}

void KittyEncoder::resize(const TerminalSize& size, std::string& out) {
  // The picture drawn last may have been dropped before the terminal read it.
  forget_last();
  cells_ = fit_cells(size);
  drawn_ = false;
  out += "\x1b_Ga=d,d=i,i=1,q=2\x1b\\\x1b[0;40m\x1b[2J\x1b[0m";
}

bool KittyEncoder::share(std::string& name) {
  name = prefix_ + std::to_string(objects_++);
  int fd = shm_open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // One write fills the new object (memory: it takes all at once or fails for room).
  bool written = write(fd, rgb_.data(), rgb_size) == ssize_t(rgb_size);
  close(fd);
  if (!written) shm_unlink(name.c_str());
  return written;
}

void KittyEncoder::draw(const machine::Screen& screen, std::string& out) {
  if (cells_.w == 0) return;
  if (drawn_ && shown_.shows(screen)) return;
  shown_.copy(screen);
  drawn_ = true;
  colours_.rgb24(screen, rgb_.data());

  out += "\x1b[";
  append_number(out, unsigned(cells_.y + 1));
  out += ';';
  append_number(out, unsigned(cells_.x + 1));
  out += "H\x1b_Ga=T,f=24,s=320,v=200,i=1,p=1,C=1,q=2,c=";
  append_number(out, unsigned(cells_.w));
  out += ",r=";
  append_number(out, unsigned(cells_.h));
  if (shared_memory_) {
    std::string name;
    if (share(name)) {
      last_object_ = name;
      out += ",t=s,S=";
      append_number(out, unsigned(rgb_size));
      out += ';';
      append_base64(out, reinterpret_cast<const uint8_t*>(name.data()), name.size());
      out += "\x1b\\";
      return;
    }
    shared_memory_ = false;  // no shared memory here after all: the payload from now on
  }
  uLongf packed = compressBound(rgb_size);
  packed_.resize(packed);
  compress2(packed_.data(), &packed, rgb_.data(), rgb_size, 1);
  out += ",o=z";
  // Base64 of 3 bytes is 4: chunks of 3072 bytes are 4096 in base64.
  const size_t per_chunk = chunk / 4 * 3;
  for (size_t at = 0; at < packed; at += per_chunk) {
    size_t n = std::min(per_chunk, size_t(packed) - at);
    if (at > 0) out += "\x1b_G";
    out += at + n < packed ? (at == 0 ? ",m=1;" : "m=1;") : (at == 0 ? ";" : "m=0;");
    append_base64(out, packed_.data() + at, n);
    out += "\x1b\\";
  }
}

}  // namespace hosts
