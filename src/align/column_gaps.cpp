#include "align/column_gaps.h"

#include <cstring>

#include "run/run_state.h"

namespace zorvi {

ColumnGaps::ColumnGaps() {
  RunState& s = state();
  rows_ = s.TOTAL;
  const std::size_t width = rows_ > 0 ? s.aChromo[0].size() : 0;
  gaps_.assign(width, 0);
  for (int r = 0; r < rows_; ++r) {
    const char* row = s.aChromo[r].data();
    for (std::size_t c = 0; c < width; ++c) gaps_[c] += row[c] == '-';
  }
  for (int g : gaps_) allGap_ += g == rows_;
}

void ColumnGaps::forget(const std::string& row, std::size_t from, std::size_t to) {
  for (std::size_t c = from; c < to; ++c) {
    if (row[c] != '-') continue;
    if (gaps_[c] == rows_) --allGap_;
    --gaps_[c];
  }
}

void ColumnGaps::count(const std::string& row, std::size_t from, std::size_t to) {
  for (std::size_t c = from; c < to; ++c) {
    if (row[c] != '-') continue;
    ++gaps_[c];
    if (gaps_[c] == rows_) ++allGap_;
  }
}

void ColumnGaps::removeAllGapColumns(bool& moved) {
  RunState& s = state();
  if (allGap_ > 0) {
    moved = true;
    std::vector<std::size_t> doomed;
    doomed.reserve(allGap_);
    for (std::size_t c = 0; c < gaps_.size(); ++c) {
      if (gaps_[c] == rows_) doomed.push_back(c);
    }
    // Close the holes segment by segment: the kept stretches between deleted columns slide left.
    auto compact = [&doomed](char* data, std::size_t width) {
      std::size_t write = doomed[0];
      for (std::size_t d = 0; d < doomed.size(); ++d) {
        const std::size_t from = doomed[d] + 1;
        const std::size_t to = d + 1 < doomed.size() ? doomed[d + 1] : width;
        std::memmove(data + write, data + from, to - from);
        write += to - from;
      }
      return write;
    };
    for (int r = 0; r < rows_; ++r) {
      std::string& row = s.aChromo[r];
      row.resize(compact(row.data(), row.size()));
    }
    const std::size_t kept = gaps_.size() - doomed.size();
    std::size_t write = 0;
    for (std::size_t c = 0, d = 0; c < gaps_.size(); ++c) {
      if (d < doomed.size() && doomed[d] == c) {
        ++d;
        continue;
      }
      gaps_[write++] = gaps_[c];
    }
    gaps_.resize(kept);
    allGap_ = 0;
  }
  s.max_MSA = rows_ > 0 ? static_cast<std::int64_t>(s.aChromo[0].size()) : 0;
}

}  // namespace zorvi
