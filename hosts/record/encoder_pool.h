// Pictures encoded on worker threads beside the simulation, and written in order.
//
// An output hands each picture to the pool as a Job; the workers run jobs as they come,
// several at once, and the output writes the finished ones in the order it submitted
// them, keeping no more than a few per worker waiting so that memory stays bounded.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace hosts {

class EncoderPool {
 public:
  struct Job {
    virtual ~Job() = default;
    // Encodes; false on failure (out of memory).
    virtual bool run() = 0;
    bool done = false;  // under the pool's lock
    bool failed = false;
  };

  // As many workers as there are processors, up to 8. Throws std::system_error.
  EncoderPool();
  ~EncoderPool();  // lets the workers finish what is queued
  EncoderPool(const EncoderPool&) = delete;
  EncoderPool& operator=(const EncoderPool&) = delete;

  size_t threads() const { return threads_.size(); }
  void submit(Job* job);
  bool done(const Job& job);
  void wait(const Job& job);

 private:
  void stop();
  void work();

  std::mutex mutex_;
  std::condition_variable more_, finished_;
  std::deque<Job*> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// The jobs of one output in the order they are written. `write(Job&)` is called for each
// finished job in order; `newest_held` leaves the newest one unwritten, for an output that
// may still change it (a delay that the end of the recording lengthens).
template <class J>
class InOrder {
 public:
  explicit InOrder(EncoderPool& pool) : pool_(pool) {}
  ~InOrder() {
    // No worker may touch a job once it is gone.
    for (auto& j : jobs_) pool_.wait(*j);
  }

  bool empty() const { return jobs_.empty(); }
  J& newest() { return *jobs_.back(); }

  template <class Write>
  void submit(std::unique_ptr<J> job, Write&& write, bool newest_held = false) {
    pool_.submit(job.get());
    jobs_.push_back(std::move(job));
    size_t keep = newest_held ? 1 : 0;
    while (jobs_.size() > keep &&
           (pool_.done(*jobs_.front()) || jobs_.size() > 4 * pool_.threads())) {
      write_oldest(write);
    }
  }

  template <class Write>
  void write_oldest(Write&& write) {
    pool_.wait(*jobs_.front());
    std::unique_ptr<J> job = std::move(jobs_.front());
    jobs_.pop_front();
    write(*job);
  }

  template <class Write>
  void write_all(Write&& write) {
    while (!jobs_.empty()) write_oldest(write);
  }

 private:
  EncoderPool& pool_;
  std::deque<std::unique_ptr<J>> jobs_;
};

}  // namespace hosts
