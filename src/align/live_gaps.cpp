#include "align/live_gaps.h"

namespace zorvi {

namespace {

// The open scope's tally: empty until the first call of the scope builds it.
struct Shared {
  bool open = false;
  std::optional<ColumnGaps> gaps;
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

}  // namespace zorvi
