#pragma once
// The alignment of two groups on a table of column scores in its plain form: one cell at a
// time, M, X and Y together. The row-pass form in align/profile/library_join.cpp must give the
// same path and score bit for bit.

#include <vector>

#include "align/profile/library_join.h"

namespace zorvi::reference {

profile::Alignment alignOnScoresReference(const std::vector<float>& scores, int n, int m,
                                          const profile::LibrarySettings& gaps);

}  // namespace zorvi::reference
