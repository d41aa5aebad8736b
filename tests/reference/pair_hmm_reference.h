#pragma once
// The pair model's posteriors in their first, plain form: every row's largest cell found one
// cell after the other and every cell of a row tested against the threshold on its own. The
// fast form in align/profile/pair_hmm.cpp sums the same terms in the same order and must give
// the same posteriors bit for bit.

#include <string>
#include <vector>

#include "align/profile/pair_hmm.h"

namespace zorvi::reference {

std::vector<profile::MatchPosterior> matchPosteriorsReference(
    const std::string& a, const std::string& b, const profile::ScoreModel& model,
    const std::vector<float>& odds, const profile::PairHmm& hmm,
    const std::vector<int>* aligned = nullptr);

}  // namespace zorvi::reference
