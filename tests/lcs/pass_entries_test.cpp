// The entries of the progressive LCS as distinct strings, against a plain list of strings.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "lcs/pass_entries.h"

namespace zorvi {
namespace {

// Random passes over a plain list: each removes the entry at a start index (mostly the same
// one, now and then another, as ranks above the entry count give) and maps every string to one
// of a few values, so strings merge often. After every pass the entries, their strings, the
// live ids and their holder counts agree with the list.
TEST(PassEntries, FollowsAPlainListOfStringsThroughRandomPasses) {
  std::mt19937 random(99);
  const std::vector<std::string> values = {"", "A", "AB", "ABC", "B", "CA"};
  for (int round = 0; round < 200; ++round) {
    std::vector<std::string> plain;
    const std::size_t count = 1 + random() % 40;
    for (std::size_t k = 0; k < count; ++k) plain.push_back(values[random() % values.size()]);
    PassEntries entries(plain);
    const std::size_t rank = random() % 8;
    while (plain.size() > 1) {
      const std::size_t start = random() % 5 == 0 ? random() % plain.size() : rank % plain.size();
      // The value each distinct string becomes, the start's own staying as it is.
      const std::string self = plain[start];
      std::vector<std::string> results;
      std::vector<std::string> before;
      for (int id : entries.live()) {
        before.push_back(entries.text(id));
        results.push_back(entries.text(id) == self ? std::string("unused")
                                                   : values[random() % values.size()]);
      }
      std::vector<std::string> next;
      for (std::size_t k = 0; k < plain.size(); ++k) {
        if (k == start) continue;
        std::size_t at = 0;
        while (before[at] != plain[k]) ++at;
        next.push_back(plain[k] == self ? self : results[at]);
      }
      entries.advance(start, results);
      plain = next;

      ASSERT_EQ(entries.size(), plain.size()) << "round " << round;
      std::vector<std::string> liveTexts;
      std::size_t held = 0;
      for (int id : entries.live()) {
        liveTexts.push_back(entries.text(id));
        held += entries.holders(id);
        ASSERT_GT(entries.holders(id), 0u);
      }
      ASSERT_EQ(held, plain.size());
      for (std::size_t k = 0; k < plain.size(); ++k) {
        const int id = entries.idAt(k);
        ASSERT_EQ(entries.text(id), plain[k]) << "round " << round << ", entry " << k;
        ASSERT_NE(std::find(entries.live().begin(), entries.live().end(), id),
                  entries.live().end());
      }
      // Live strings are distinct.
      std::sort(liveTexts.begin(), liveTexts.end());
      ASSERT_EQ(std::adjacent_find(liveTexts.begin(), liveTexts.end()), liveTexts.end());
    }
  }
}

}  // namespace
}  // namespace zorvi
