#include "run/thread_pool.h"

#include <algorithm>
#include <memory>
#include <system_error>

namespace zorvi {

ThreadPool::ThreadPool(int threads) {
  for (int t = 1; t < threads; ++t) {
    try {
      workers_.emplace_back([this, t] { work(t); });
    } catch (const std::system_error&) {
      break;  // the threads that did start are enough; the caller always takes part
    }
  }
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  start_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void ThreadPool::drain(int thread) {
  // Items are taken a few at a time: thousands of tiny items would otherwise spend their time
  // on the shared counter. Small chunks still even out items of unequal cost.
  const std::size_t chunk = std::max<std::size_t>(1, count_ / (8 * (workers_.size() + 1)));
  for (;;) {
    const std::size_t first = next_.fetch_add(chunk, std::memory_order_relaxed);
    if (first >= count_ || failed_.load(std::memory_order_relaxed)) return;
    const std::size_t last = std::min(count_, first + chunk);
    try {
      for (std::size_t item = first; item < last; ++item) (*body_)(item, thread);
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!error_) error_ = std::current_exception();
      failed_ = true;
    }
  }
}

void ThreadPool::work(int thread) {
  std::uint64_t seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      start_.wait(lock, [&] { return stopping_ || batch_ != seen; });
      if (stopping_) return;
      seen = batch_;
      // A worker that wakes after the caller has closed the batch has nothing left to take.
      if (!open_) continue;
      ++active_;
    }
    drain(thread);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (--active_ == 0 && !open_) done_.notify_one();
    }
  }
}

void ThreadPool::run(std::size_t count, const std::function<void(std::size_t, int)>& body) {
  if (workers_.empty() || count <= 1) {
    for (std::size_t item = 0; item < count; ++item) body(item, 0);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    body_ = &body;
    count_ = count;
    next_ = 0;
    failed_ = false;
    error_ = nullptr;
    open_ = true;
    ++batch_;
  }
  start_.notify_all();
  drain(0);
  std::exception_ptr error;
  {
    // Every item has been taken once the caller's drain returns: wait only for the workers
    // still running theirs, not for those that have not woken yet (on a busy machine a worker
    // may take milliseconds to be scheduled, longer than a small batch).
    std::unique_lock<std::mutex> lock(mutex_);
    open_ = false;
    done_.wait(lock, [&] { return active_ == 0; });
    body_ = nullptr;
    error = error_;
    error_ = nullptr;
  }
  if (error) std::rethrow_exception(error);
}

ThreadPool& sharedPool(int threads) {
  static std::unique_ptr<ThreadPool> pool;
  static int asked = 0;  // what the pool was started for; the system may have given fewer
  if (!pool || asked != threads) {
    pool.reset();
    pool = std::make_unique<ThreadPool>(threads);
    asked = threads;
  }
  return *pool;
}

void forEachItem(std::size_t count, int threads,
                 const std::function<void(std::size_t, int)>& body) {
  if (threads > 1 && count > 2) {
    sharedPool(threads).run(count, body);
  } else {
    for (std::size_t item = 0; item < count; ++item) body(item, 0);
  }
}

int itemThreads(std::size_t count, int threads) {
  return threads > 1 && count > 2 ? sharedPool(threads).threads() : 1;
}

}  // namespace zorvi
