#include "align/live_gaps.h"

#include "run/run_state.h"

namespace zorvi {

namespace {

// The open scope's tally: empty until the first call of the scope builds it.
struct Shared {
  bool open = false;
  std::optional<ColumnGaps> gaps;
  std::optional<MoveGuard> guard;
};

Shared& shared() {
  static Shared instance;
  return instance;
}

}  // namespace

LiveGaps::LiveGaps() {
  Shared& s = shared();
  if (!s.open) {
    s.open = true;
    opened_ = true;
  }
}

LiveGaps::~LiveGaps() {
  if (!opened_) return;
  Shared& s = shared();
  s.gaps.reset();
  s.guard.reset();
  s.open = false;
}

GapsLease::GapsLease() {
  Shared& s = shared();
  if (s.open) {
    if (!s.gaps) s.gaps.emplace();
    gaps_ = &*s.gaps;
  } else {
    gaps_ = &own_.emplace();
  }
}

const ColumnGaps* liveTally() {
  const Shared& s = shared();
  return s.open && s.gaps ? &*s.gaps : nullptr;
}

GuardLease::GuardLease() {
  if (!state().accurate) return;
  Shared& s = shared();
  if (!s.open) {
    guard_ = &own_.emplace();
    return;
  }
  if (!s.guard) {
    s.guard.emplace();
  } else {
    // Every row write in the scope went through the guard; only column removals did not.
    s.guard->dropAllGapColumns();
  }
  guard_ = &*s.guard;
}

}  // namespace zorvi
