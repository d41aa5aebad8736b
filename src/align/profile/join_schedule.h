#pragma once
// The internal nodes of a guide tree joined by several threads at once, each node as soon as both
// of its children are: a join reads only its children, so the joins give the same result in any
// order.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <queue>
#include <vector>

#include "align/profile/guide_tree.h"

namespace zorvi::profile {

// The internal nodes of a tree handed to threads as soon as both children of a node are joined.
// Each join reads only what its children's joins made, so every node comes out the same in any
// order of the joins.
class JoinSchedule {
 public:
  // Joins running at once hold at most `limit` bytes between them (one always runs). With
  // `only`, just the internal nodes t with only[t] are joined; their children must be leaves or
  // such nodes.
  JoinSchedule(const GuideTree& tree, std::size_t leaves, double limit,
               const std::vector<bool>* only = nullptr)
      : limit_(limit) {
    const std::size_t count = tree.nodes.size();
    parent_.assign(count, -1);
    waiting_.assign(count, 0);
    for (std::size_t t = leaves; t < count; ++t) {
      if (only && !(*only)[t]) continue;
      const TreeNode& node = tree.nodes[t];
      for (const int child : {node.left, node.right}) {
        parent_[child] = static_cast<int>(t);
        if (static_cast<std::size_t>(child) >= leaves) ++waiting_[t];
      }
      if (waiting_[t] == 0) ready_.push(static_cast<int>(t));
      ++remaining_;
    }
  }

  // Joins nodes until every node is joined (or a join failed); `cost(t)` tells the table bytes
  // of node t once its children are joined, join(t) joins it.
  template <typename Cost, typename Join>
  void work(const Cost& cost, const Join& join) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      int t = -1;
      double bytes = 0;
      wake_.wait(lock, [&] {
        if (failed_ || remaining_ == 0) return true;
        if (ready_.empty()) return false;
        bytes = cost(ready_.top());
        return running_ == 0 || inFlight_ + bytes <= limit_;
      });
      if (failed_ || remaining_ == 0) return;
      t = ready_.top();
      ready_.pop();
      ++running_;
      inFlight_ += bytes;
      lock.unlock();
      try {
        join(t);
      } catch (...) {
        lock.lock();
        failed_ = true;
        wake_.notify_all();
        throw;
      }
      lock.lock();
      --running_;
      inFlight_ -= bytes;
      --remaining_;
      const int up = parent_[t];
      if (up >= 0 && --waiting_[up] == 0) ready_.push(up);
      wake_.notify_all();
    }
  }

 private:
  double limit_;
  std::vector<int> parent_;
  std::vector<int> waiting_;  // children of a node not joined yet
  // The lowest-numbered ready node goes first, as in the order of the single thread, so that
  // about as few profiles are held at one time.
  std::priority_queue<int, std::vector<int>, std::greater<int>> ready_;
  std::size_t remaining_ = 0;
  std::size_t running_ = 0;
  double inFlight_ = 0;
  bool failed_ = false;
  std::mutex mutex_;
  std::condition_variable wake_;
};

}  // namespace zorvi::profile
