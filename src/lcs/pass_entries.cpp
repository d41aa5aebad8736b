// The entries of the progressive LCS as distinct strings, pass after pass (lcs/pass_entries.h).

#include "lcs/pass_entries.h"

#include <string_view>
#include <unordered_map>

namespace zorvi {

// Ids follow first appearance, and each starts as its own alias. Sequences X, Y, X give ids_ 0, 1,
// 0 and holders_ 2, 1.
PassEntries::PassEntries(const std::vector<std::string>& sequences) {
  strings_.reserve(sequences.size());  // no reallocation: the index views these strings
  std::unordered_map<std::string_view, int> index;
  for (const std::string& q : sequences) {
    const auto found = index.find(q);
    if (found != index.end()) {
      ids_.push_back(found->second);
      ++holders_[static_cast<std::size_t>(found->second)];
      continue;
    }
    const int id = static_cast<int>(strings_.size());
    strings_.push_back(q);
    index.emplace(strings_.back(), id);
    ids_.push_back(id);
    holders_.push_back(1);
    alias_.push_back(id);
    live_.push_back(id);
  }
}

// Follows aliases to the id that points to itself, then repoints the ids along the way straight at
// it, so chains built up over many merges stay short.
int PassEntries::canonical(int id) {
  int root = id;
  while (alias_[static_cast<std::size_t>(root)] != root)
    root = alias_[static_cast<std::size_t>(root)];
  while (alias_[static_cast<std::size_t>(id)] != root) {
    const int next = alias_[static_cast<std::size_t>(id)];
    alias_[static_cast<std::size_t>(id)] = root;
    id = next;
  }
  return root;
}

int PassEntries::idAt(std::size_t entry) {
  const std::size_t at = entry < gapStart_ ? entry : entry + gapLength_;
  return canonical(ids_[at]);
}

void PassEntries::remove(std::size_t entry) {
  // The count drops first, because idAt must still see the gap as it was before this removal.
  --holders_[static_cast<std::size_t>(idAt(entry))];
  if (gapLength_ > 0 && entry != gapStart_) {
    // A start index of its own: the old gap is closed before the new one opens.
    ids_.erase(ids_.begin() + static_cast<std::ptrdiff_t>(gapStart_),
               ids_.begin() + static_cast<std::ptrdiff_t>(gapStart_ + gapLength_));
    gapLength_ = 0;
  }
  // With an unchanged start the entry to remove lies right behind the gap, so widening suffices:
  // removing entry 2 twice turns the gap [2, 3) into [2, 4), and no id moves.
  if (gapLength_ == 0) gapStart_ = entry;
  ++gapLength_;
}

void PassEntries::advance(std::size_t start, std::vector<std::string>& results) {
  // Read before the removal, after which start names the following entry.
  const int self = idAt(start);
  remove(start);
  std::vector<int> before;
  // results is indexed by the old live order, so that list is kept while live_ is rebuilt.
  before.swap(live_);
  std::unordered_map<std::string_view, int> index;
  for (std::size_t k = 0; k < before.size(); ++k) {
    const int id = before[k];
    const auto slot = static_cast<std::size_t>(id);
    if (holders_[slot] == 0) {
      strings_[slot].clear();  // the start's string, held by no entry any more
      strings_[slot].shrink_to_fit();
      continue;
    }
    if (id != self) strings_[slot] = std::move(results[k]);
    // The index views strings_ itself, so a slot gets its final value before it is entered and is
    // not changed afterwards in this pass.
    const auto found = index.find(strings_[slot]);
    if (found == index.end()) {
      index.emplace(strings_[slot], id);
      live_.push_back(id);
      continue;
    }
    // Entries in ids_ keep the old id, and idAt resolves it through the alias. Holder counts 2 and
    // 5 merge into 7 and 0.
    alias_[slot] = found->second;
    holders_[static_cast<std::size_t>(found->second)] += holders_[slot];
    holders_[slot] = 0;
    strings_[slot].clear();
    strings_[slot].shrink_to_fit();
  }
}

}  // namespace zorvi
