#pragma once
// The entries of the progressive LCS from pass to pass, as the distinct strings they hold.
//
// The LCS of a pair depends on the two strings alone, so a pass needs one pair per distinct
// string, however many entries hold it; families of close sequences soon hold a few strings
// many times over. A pass removes one entry and replaces every string by its LCS with the start
// string, and strings that become equal merge. Both cost only the distinct strings, not the
// entries: the removed entries are kept as one gap (each pass removes the entry at the start
// index, which stays the same while there are more entries than the rank number), and a merged
// string's entries are redirected through an alias instead of being rewritten. A run over
// twenty thousand sequences thus spends on its twenty thousand passes the work of its pairs.

#include <cstddef>
#include <string>
#include <vector>

namespace zorvi {

class PassEntries {
 public:
  // One entry per sequence, in order.
  explicit PassEntries(const std::vector<std::string>& sequences);

  // The entries left.
  std::size_t size() const { return ids_.size() - gapLength_; }
  // The distinct strings some entry holds, by id, in the order of their first entry at the
  // time they were formed.
  const std::vector<int>& live() const { return live_; }
  // The string of a live id, and how many entries hold it.
  const std::string& text(int id) const { return strings_[static_cast<std::size_t>(id)]; }
  std::size_t holders(int id) const { return holders_[static_cast<std::size_t>(id)]; }
  // The id of the string that entry `entry` (0 to size()-1) holds.
  int idAt(std::size_t entry);

  // Ends a pass that started from entry `start`: removes that entry, and gives every other
  // live string the value results[k] for live()[k] (the start's own string keeps its value: it
  // is its own LCS). Strings that are then equal merge into one id.
  void advance(std::size_t start, std::vector<std::string>& results);

 private:
  int canonical(int id);
  void remove(std::size_t entry);

  std::vector<int> ids_;      // entry ids in order, the removed ones as one gap
  std::size_t gapStart_ = 0;  // the gap: ids_[gapStart_, gapStart_ + gapLength_)
  std::size_t gapLength_ = 0;
  std::vector<int> alias_;  // a merged id points to the id it merged into
  std::vector<std::string> strings_;
  std::vector<std::size_t> holders_;
  std::vector<int> live_;
};

}  // namespace zorvi
