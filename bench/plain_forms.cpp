#include "plain_forms.h"

#include <algorithm>

namespace zorvi::bench {

void PlainLcs::fill(const std::string& a, const std::string& b) {
  const std::size_t n = a.size();
  const std::size_t m = b.size();
  stride_ = m + 1;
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

namespace {

int pairScore(char x, char y) {
  if (x == '-' && y == '-') return 0;
  if (x == '-' || y == '-') return -2;
  return x == y ? 1 : -1;
}

}  // namespace

PlainScores plainEvaluation(const std::vector<std::string>& rows, std::size_t width) {
  PlainScores out;
  const std::size_t total = rows.size();
  out.gaps.assign(width, 0);

  // Marks, gap counts, F1, F2 and F5: each column looks at every pair of rows.
  for (std::size_t c = 0; c < width; ++c) {
    bool gapped = false;
    bool identical = true;
    for (std::size_t i = 0; i < total; ++i) {
      for (std::size_t j = i + 1; j < total; ++j) {
        if (rows[i][c] == '-' || rows[j][c] == '-') gapped = true;
        if (rows[i][c] != rows[j][c]) identical = false;
      }
    }
    if (gapped) {
      out.consensus += '.';
      std::int64_t count = 0;
      for (std::size_t i = 0; i < total; ++i) count += rows[i][c] == '-';
      out.gaps[c] = count;
      out.f5 += static_cast<float>(count);
    } else {
      out.f2 += 1;
      if (identical) {
        out.consensus += '*';
        out.f1 += 1;
      } else {
        out.consensus += ':';
      }
    }
  }

  // F3: the sum-of-pairs score over every pair of rows in every column.
  std::int64_t sum = 0;
  for (std::size_t c = 0; c < width; ++c) {
    for (std::size_t i = 0; i < total; ++i) {
      for (std::size_t j = i + 1; j < total; ++j) sum += pairScore(rows[i][c], rows[j][c]);
    }
  }
  out.f3 = static_cast<float>(sum);

  // F4: row 0 against every row, row 0 included, each row score added in single precision.
  for (std::size_t i = 0; i < total; ++i) {
    std::int32_t score = 0;
    for (std::size_t c = 0; c < width; ++c) score += pairScore(rows[0][c], rows[i][c]);
    out.f4 += static_cast<float>(score);
  }
  return out;
}

}  // namespace zorvi::bench
