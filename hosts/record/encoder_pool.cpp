/*
 * Runs jobs on worker threads that share one queue, with one mutex over the queue, the stop flag
 * and each job's result. submit() wakes a worker, which encodes outside the lock, and wait()
 * sleeps until that job is marked done. The pool does not own its jobs, so a job must outlive its
 * run.
 */
#include "hosts/record/encoder_pool.h"

#include <pthread.h>

#include <algorithm>
#include <csignal>
#include <system_error>

namespace hosts {

EncoderPool::EncoderPool() {
  unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  // Signals are for the main thread, which holds them off while it puts a file in
  // place: the workers start with every signal blocked and keep it so.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  try {
    for (unsigned i = 0; i < n; i++) threads_.emplace_back([this] { work(); });
  } catch (const std::system_error&) {
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    // The destructor does not run when the constructor throws, so the threads already started are
    // joined here.
    stop();
    throw;
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

EncoderPool::~EncoderPool() { stop(); }

void EncoderPool::submit(Job* job) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(job);
  }
  more_.notify_one();
}

bool EncoderPool::done(const Job& job) {
  std::lock_guard lock(mutex_);
  return job.done;
}

void EncoderPool::wait(const Job& job) {
  std::unique_lock lock(mutex_);
  finished_.wait(lock, [&] { return job.done; });
}

void EncoderPool::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  more_.notify_all();
  for (auto& t : threads_) t.join();
  threads_.clear();
}

void EncoderPool::work() {
  for (;;) {
    Job* job;
    {
      std::unique_lock lock(mutex_);
      more_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      // Empty after the wait means stopping; jobs still queued are run first.
      if (queue_.empty()) break;
      job = queue_.front();
      queue_.pop_front();
    }
    bool ok = false;
    try {
      ok = job->run();
    } catch (const std::bad_alloc&) {
    }
    {
      std::lock_guard lock(mutex_);
      job->failed = !ok;
      job->done = true;
    }
    // Waiters may want different jobs, so all are woken to check their own.
    finished_.notify_all();
  }
}

}  // namespace hosts
