#pragma once
// One gap tally shared by the operator calls of a stretch of the schedule. Building the tally
// reads the whole alignment, which costs more than a call's sweep on large inputs; while a
// LiveGaps scope is open the calls share one, built at the first call and kept exact by every
// row write and column removal of the operators. Nothing else may write the alignment rows
// while the scope is open (evaluations only read them).

#include <optional>

#include "align/column_gaps.h"
#include "align/move_guard.h"

namespace zorvi {

// Opens the shared tally for its lifetime; an inner scope inside an open one changes nothing.
class LiveGaps {
 public:
  LiveGaps();
  ~LiveGaps();
  LiveGaps(const LiveGaps&) = delete;
  LiveGaps& operator=(const LiveGaps&) = delete;

 private:
  bool opened_ = false;
};

// The tally an operator call works on: the shared one while a LiveGaps scope is open, otherwise
// one of its own, built from the rows now.
class GapsLease {
 public:
  GapsLease();
  ColumnGaps& operator*() { return *gaps_; }

 private:
  std::optional<ColumnGaps> own_;
  ColumnGaps* gaps_ = nullptr;
};

// The shared tally of the open scope once a call has built it; none otherwise. Between the
// calls it is exact, so an evaluation may read the rows' gaps and bytes from it.
const ColumnGaps* liveTally();

// The move guard an operator call works with in the accurate mode, none otherwise: while a
// LiveGaps scope is open, one guard shared by the calls, so that a column's residue counts are
// taken once for the scope instead of once a call; it is told at each lease of the all-gap
// columns that the calls before have removed. Outside a scope, one of its own.
class GuardLease {
 public:
  GuardLease();
  MoveGuard* get() const { return guard_; }

 private:
  std::optional<MoveGuard> own_;
  MoveGuard* guard_ = nullptr;
};

}  // namespace zorvi
