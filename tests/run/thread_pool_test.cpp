// The thread pool: every item runs once, on a thread of the pool, and a failing item's
// exception reaches the caller.

#include "run/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <vector>

namespace zorvi {
namespace {

TEST(ThreadPool, RunsEveryItemOnceForEveryThreadCount) {
  for (int threads : {1, 2, 3, 8}) {
    ThreadPool pool(threads);
    ASSERT_GE(pool.threads(), 1);
    ASSERT_LE(pool.threads(), threads);
    for (std::size_t count : {0, 1, 2, 7, 1000}) {
      std::vector<int> runs(count, 0);
      std::vector<int> thread(count, -1);
      pool.run(count, [&](std::size_t item, int t) {
        ++runs[item];
        thread[item] = t;
      });
      for (std::size_t k = 0; k < count; ++k) {
        EXPECT_EQ(runs[k], 1) << threads << " threads, item " << k << " of " << count;
        EXPECT_GE(thread[k], 0);
        EXPECT_LT(thread[k], pool.threads());
      }
    }
  }
}

TEST(ThreadPool, HandsTheFirstExceptionToTheCallerAndStaysUsable) {
  for (int threads : {1, 3}) {
    ThreadPool pool(threads);
    std::atomic<int> ran{0};
    EXPECT_THROW(pool.run(500,
                          [&](std::size_t item, int) {
                            ++ran;
                            if (item == 17) throw std::bad_alloc();
                          }),
                 std::bad_alloc)
        << threads << " threads";
    EXPECT_GE(ran.load(), 1);
    std::atomic<int> after{0};
    pool.run(100, [&](std::size_t, int) { ++after; });
    EXPECT_EQ(after.load(), 100) << threads << " threads";
  }
}

// The caller returns without waiting for workers that have not woken yet; a worker that wakes
// late must neither run an item of a batch already returned nor miss the next batch's items.
TEST(ThreadPool, BackToBackSmallBatchesRunOnlyTheirOwnItems) {
  ThreadPool pool(4);
  std::vector<std::atomic<int>> seen(4);
  for (int batch = 0; batch < 3000; ++batch) {
    const std::size_t count = 2 + static_cast<std::size_t>(batch % 3);
    for (auto& s : seen) s = -1;
    std::atomic<int> runs{0};
    pool.run(count, [&](std::size_t item, int) {
      // A stale body would see another batch's counters and cells.
      ASSERT_LT(item, count);
      ASSERT_EQ(seen[item].exchange(batch), -1);
      ++runs;
    });
    ASSERT_EQ(runs.load(), static_cast<int>(count)) << "batch " << batch;
    for (std::size_t k = 0; k < count; ++k)
      ASSERT_EQ(seen[k].load(), batch) << "batch " << batch << ", item " << k;
  }
}

TEST(ThreadPool, SharedPoolFollowsTheAskedCount) {
  EXPECT_LE(sharedPool(2).threads(), 2);
  EXPECT_EQ(&sharedPool(2), &sharedPool(2));
  EXPECT_LE(sharedPool(3).threads(), 3);
  EXPECT_EQ(sharedPool(1).threads(), 1);
}

}  // namespace
}  // namespace zorvi
