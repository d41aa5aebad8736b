// The batch kernel against the single alignment of each of its pairs: the same path and the same
// score, bit for bit, on random related sequences of mixed lengths (with gaps of the input in
// them), on batches of every size (both layouts), under gap costs that exercise every cost
// table, for every form of the kernel (the wide ones where the processor has them), with fresh
// tables and with tables carried over from the batches before.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "align/profile/profile.h"
#include "align/profile/profile_dp.h"
#include "align/profile/score_model.h"
#include "align/profile/sequence_batch_dp.h"
#include "align/substitution.h"

namespace zorvi::profile {
namespace {

// A relative of `root`: substitutions, insertions, deletions and, now and then, a '-' of the
// input; never empty.
std::string relative(std::mt19937& rng, const std::string& root, const std::string& letters,
                     bool dashes) {
  std::string out;
  for (const char c : root) {
    const unsigned r = rng() % 20;
    if (r == 0) continue;
    if (r == 1) out += letters[rng() % letters.size()];
    if (dashes && r == 2) out += '-';
    out += r == 3 ? letters[rng() % letters.size()] : c;
  }
  if (rng() % 4 == 0) out = out.substr(rng() % (out.size() / 3 + 1));  // a fragment
  if (out.empty()) out = root.substr(0, 1);
  return out;
}

bool sameBits(float u, float v) { return std::memcmp(&u, &v, sizeof u) == 0; }

TEST(SequenceBatch, EqualsEachPairAlignedAlone) {
  struct Case {
    const char* name;
    bool dna;
    GapCosts gaps;
    float offset;
    bool dashes;
  };
  // Integral costs make ties common (their order is then what shows); fractional ones and the
  // scalings reach every cost table; the dashes reach the factors and opening shares.
  const std::vector<Case> cases = {
      {"protein, integral, both ends terminal", false, {10, 1, 5, 1, true, true, 1, 0}, 0, false},
      {"protein, fractional, inner ends",
       false,
       {9.5f, 0.7f, 3.3f, 0.3f, false, false, 1, 0},
       0.4f,
       true},
      {"protein, start terminal only, half scaling",
       false,
       {11, 1.1f, 4, 0.5f, true, false, 0.5f, 0.5f},
       0,
       true},
      {"protein, end terminal only, opening by rows",
       false,
       {7, 2, 2, 1, false, true, 1, 1},
       1.25f,
       true},
      {"dna, integral", true, {8, 2, 3, 1, true, true, 1, 0}, 0, false},
      {"dna, fractional with dashes",
       true,
       {6.25f, 1.5f, 2.5f, 0.75f, true, true, 0.25f, 0.75f},
       0.5f,
       true},
  };
  std::mt19937 rng(17);
  BatchWorkspace workspace;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string letters = c.dna ? "ACGT" : "ACDEFGHIKLMNPQRSTVWY";
    for (int round = 0; round < 2 * kBatchLanes; ++round) {
      std::string root;
      const int length = 1 + static_cast<int>(rng() % 70);
      for (int i = 0; i < length; ++i) root += letters[rng() % letters.size()];
      const std::string a = relative(rng, root, letters, c.dashes);
      const int lanes = 1 + round % kBatchLanes;
      std::vector<std::string> bs;
      for (int l = 0; l < lanes; ++l) {
        // Now and then an unrelated one, or a single letter.
        if (rng() % 6 == 0) {
          bs.push_back(std::string(1 + rng() % 40, letters[rng() % letters.size()]));
        } else {
          bs.push_back(relative(rng, root, letters, c.dashes));
        }
      }
      std::vector<std::string> all = bs;
      all.push_back(a);
      const ScoreModel model(all,
                             c.dna ? SubstitutionMatrix::dna() : SubstitutionMatrix::blosum62(),
                             c.gaps, c.offset);
      std::vector<const std::string*> rows;
      for (const std::string& b : bs) rows.push_back(&b);
      const Profile pa(a, 1.0f, model);
      std::vector<Profile> profiles;
      for (const std::string& b : bs) profiles.emplace_back(b, 1.0f, model);
      std::vector<const Profile*> pbs;
      for (const Profile& p : profiles) pbs.push_back(&p);
      for (const BatchKernel kernel :
           {BatchKernel::kWidest, BatchKernel::kEightLanes, BatchKernel::kFourLanes}) {
        // Fresh tables, and tables left over from batches of other sizes and layouts.
        const std::vector<Alignment> fresh = alignSequenceBatch(a, rows, model, kernel);
        const std::vector<Alignment> reused =
            alignSequenceBatch(a, pa, pbs, model, kernel, &workspace);
        ASSERT_EQ(fresh.size(), bs.size());
        ASSERT_EQ(reused.size(), bs.size());
        for (int l = 0; l < lanes; ++l) {
          const Alignment alone = alignProfiles(pa, Profile(bs[l], 1.0f, model), model);
          for (const std::vector<Alignment>* batch : {&fresh, &reused}) {
            EXPECT_TRUE(sameBits((*batch)[l].score, alone.score)) << a << " / " << bs[l];
            EXPECT_EQ((*batch)[l].path, alone.path) << a << " / " << bs[l];
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace zorvi::profile
