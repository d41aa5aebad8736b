#pragma once
// The words of a gap pattern, which the sweeps look for at every column: how the scanned rows
// are paired with their partners, and the conditions a pair must meet (a gap or a letter at a
// column offset, in the scanned row or its partner). The pair search of align/pattern_search.h
// answers which pairs meet them.

namespace zorvi {

// How the scanned rows r = first, ..., TOTAL-1 are paired: with lockstep 1 the partner of r is
// partner + (r - first), otherwise always `partner`.
struct Pairing {
  int first;
  int lockstep;
  int partner;
  int partnerOf(int r) const { return lockstep == 1 ? partner + (r - first) : partner; }
};

// One condition of a gap pattern: the scanned row (or its partner) holds a gap (or a letter) at
// column c + offset.
struct RowTerm {
  bool onPartner;
  bool gap;
  int offset;
};

}  // namespace zorvi
