#include "align/profile/progressive.h"

#include <memory>
#include <utility>

#include "align/profile/profile.h"
#include "align/profile/profile_dp.h"

namespace zorvi::profile {

namespace {

// A joined cluster: its members, their gapped rows and its profile.
struct Cluster {
  std::vector<int> members;
  std::vector<std::string> rows;
  std::unique_ptr<Profile> profile;
};

// The rows of a and b laid out along `path`, a's first.
void joinRows(Cluster& a, Cluster& b, const std::vector<Step>& path, Cluster& out) {
  const auto lay = [&](Cluster& from, Step skip) {
    for (std::size_t r = 0; r < from.rows.size(); ++r) {
      const std::string& row = from.rows[r];
      std::string laid;
      laid.reserve(path.size());
      std::size_t at = 0;
      for (const Step step : path) laid.push_back(step == skip ? '-' : row[at++]);
      out.rows.push_back(std::move(laid));
      out.members.push_back(from.members[r]);
    }
  };
  lay(a, Step::kBOnly);
  lay(b, Step::kAOnly);
}

}  // namespace

std::vector<std::string> alignProgressive(const std::vector<std::string>& sequences,
                                          const GuideTree& tree, const std::vector<float>& weights,
                                          const ScoreModel& model) {
  const std::size_t n = sequences.size();
  if (n == 0) return {};
  std::vector<Cluster> clusters(tree.nodes.size());
  for (std::size_t t = 0; t < tree.nodes.size(); ++t) {
    const TreeNode& node = tree.nodes[t];
    Cluster& c = clusters[t];
    if (node.left < 0) {
      c.members.push_back(static_cast<int>(t));
      c.rows.push_back(sequences[t]);
      c.profile = std::make_unique<Profile>(sequences[t], weights[t], model);
      continue;
    }
    Cluster& a = clusters[node.left];
    Cluster& b = clusters[node.right];
    std::vector<Step> path;
    if (a.profile->width() == 0) {
      path.assign(static_cast<std::size_t>(b.profile->width()), Step::kBOnly);
    } else if (b.profile->width() == 0) {
      path.assign(static_cast<std::size_t>(a.profile->width()), Step::kAOnly);
    } else {
      path = alignProfiles(*a.profile, *b.profile, model).path;
    }
    c.profile = std::make_unique<Profile>(*a.profile, *b.profile, path);
    joinRows(a, b, path, c);
    a = Cluster();
    b = Cluster();
  }
  Cluster& root = clusters.back();
  std::vector<std::string> rows(n);
  for (std::size_t r = 0; r < root.rows.size(); ++r) rows[root.members[r]] = std::move(root.rows[r]);
  return rows;
}

}  // namespace zorvi::profile
