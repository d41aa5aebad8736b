#pragma once
// A fixed set of threads that share the items of one batch. Callers store results by item
// index, so what they get is the same, in the same order, whatever the number of threads.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zorvi {

class ThreadPool {
 public:
  // `threads` threads in all: the calling thread and threads - 1 workers (fewer when the system
  // refuses to start more).
  explicit ThreadPool(int threads);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // The threads that run a batch, the calling thread included.
  int threads() const { return static_cast<int>(workers_.size()) + 1; }

  // Calls body(item, thread) once for every item in [0, count), thread in [0, threads());
  // returns when all have run. The first exception of a body skips the items not yet begun and
  // is rethrown here. A body must not run a batch on the same pool.
  void run(std::size_t count, const std::function<void(std::size_t, int)>& body);

 private:
  void drain(int thread);
  void work(int thread);

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable start_;
  std::condition_variable done_;
  std::uint64_t batch_ = 0;  // counts the batches handed out, so workers see a new one
  bool open_ = false;        // workers may still join the current batch
  int active_ = 0;           // workers that joined the current batch and are still in it
  bool stopping_ = false;
  const std::function<void(std::size_t, int)>* body_ = nullptr;
  std::size_t count_ = 0;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> failed_{false};
  std::exception_ptr error_;
};

// The pool of this process with `threads` threads, started on first use and restarted when the
// count changes.
ThreadPool& sharedPool(int threads);

// Calls body(item, thread) for every item in [0, count): on the shared pool of `threads` threads,
// or in order on this thread (thread 0) where threads < 2 or there are at most two items.
void forEachItem(std::size_t count, int threads,
                 const std::function<void(std::size_t, int)>& body);
// The number of threads forEachItem runs those items on, for sizing per-thread scratch.
int itemThreads(std::size_t count, int threads);

}  // namespace zorvi
