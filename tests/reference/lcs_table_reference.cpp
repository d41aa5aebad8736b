/*
 * Computes the longest common subsequence of two strings on one flat table that outlives the pair.
 * A call of fill must come first; traceback then reads that table from its last cell back to the
 * first, so both calls need the same strings.
 */
#include "reference/lcs_table_reference.h"

#include <algorithm>

namespace zorvi::bench {

void PlainLcs::fill(const std::string& a, const std::string& b) {
  const std::size_t n = a.size();
  const std::size_t m = b.size();
  // Set for each pair, since at finds a cell by it.
  stride_ = m + 1;
  // The table grows but is not shrunk or cleared, so old values may remain. Row 0 and column 0 are
  // therefore written again for each pair.
  if (table_.size() < (n + 1) * stride_) table_.resize((n + 1) * stride_);
  for (std::size_t j = 0; j <= m; ++j) table_[j] = 0;
  for (std::size_t i = 1; i <= n; ++i) {
    std::int32_t* row = &table_[i * stride_];
    const std::int32_t* above = row - stride_;
    row[0] = 0;
    for (std::size_t j = 1; j <= m; ++j) {
      row[j] = a[i - 1] == b[j - 1] ? above[j - 1] + 1 : std::max(row[j - 1], above[j]);
    }
  }
}

PlainPair PlainLcs::traceback(const std::string& a, const std::string& b) const {
  PlainPair out;
  std::size_t i = a.size();
  std::size_t j = b.size();
  while (i > 0 || j > 0) {
    if (i == 0) {
      out.row1 += '-';
      out.row2 += b[j - 1];
      --j;
    } else if (j == 0) {
      out.row1 += a[i - 1];
      out.row2 += '-';
      --i;
    } else if (a[i - 1] == b[j - 1]) {
      out.row1 += a[i - 1];
      out.row2 += b[j - 1];
      --i;
      --j;
    } else if (at(i - 1, j) >= at(i, j - 1)) {
      // A tie consumes a letter of the first sequence and puts the gap into the second row.
      out.row1 += a[i - 1];
      out.row2 += '-';
      --i;
    } else {
      out.row1 += '-';
      out.row2 += b[j - 1];
      --j;
    }
    ++out.length;
  }
  std::reverse(out.row1.begin(), out.row1.end());
  std::reverse(out.row2.begin(), out.row2.end());
  for (std::size_t k = 0; k < out.row1.size(); ++k) {
    if (out.row1[k] == out.row2[k]) out.lcs += out.row1[k];
  }
  return out;
}

}  // namespace zorvi::bench
