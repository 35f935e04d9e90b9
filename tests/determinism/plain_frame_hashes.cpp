// The frames of the plain loops (reference/) from start-up, with the same running
// hash of every page as frame_hashes prints for the program: equal lines, equal frames.
//
// usage: plain_frame_hashes N
#include <memory>

#include "reference/reference.h"
#include "tests/determinism/frame_hash.h"

int main(int argc, char** argv) {
  long long frames = frame_hash::frames_argument(argc, argv);
  frame_hash::Running hash;
  auto m = std::make_unique<reference::State>();
  reference::start(*m);
  for (long long i = 0; i < frames; i++) {
    reference::frame(*m);
    hash.add(m->video_memory);
  }
  hash.end();
  return 0;
}
