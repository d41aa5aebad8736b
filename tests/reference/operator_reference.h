#pragma once
// Plain twins of the row upkeep and the twelve gap-shift operators, for comparison with the fast
// code of Population. They work on a copy of the alignment held in plain containers, follow the
// operators' step lists one step at a time and use no shortcut: every removal of all-gap columns
// rescans the whole alignment column by column, and the row width is read again from row 0
// whenever the step list says so.

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "align/population.h"

namespace zorvi::testing {

struct PlainAlignment {
  std::vector<std::string> rows;   // the alignment rows, TOTAL of them
  std::string consensus;           // the marks of the last evaluation (possibly stale)
  std::vector<std::int64_t> gaps;  // the gap counts of the last evaluation (possibly stale)
  std::int64_t maxMsa = 0;
  // Asked before every move with the moved row and its text after the move; a refused move is
  // not made and the sweep goes on as if the pattern had not matched. Empty: every move is made.
  std::function<bool(const PlainAlignment&, int row, const std::string& after)> keepMove;

  int total() const { return static_cast<int>(rows.size()); }
};

// The alignment of the run state: rows 0 to TOTAL-1, consensus row, Gaps and max_MSA.
PlainAlignment plainFromState();
// Puts `a` into a fresh run state.
void plainToState(const PlainAlignment& a);

namespace plain {

void rGaps(PlainAlignment& a, bool& moved);

void mGapRS_3(PlainAlignment& a, bool& moved, int len, int lockstep, int first, int partner);
void mGapRF_3(PlainAlignment& a, bool& moved, int len, int lockstep, int first, int partner);
void mGapRS_2(PlainAlignment& a, bool& moved, int len, int lockstep, int first, int partner);
void mGapRF_2(PlainAlignment& a, bool& moved, int len, int lockstep, int first, int partner);
void mGapRS_1(PlainAlignment& a, bool& moved, int len, int lockstep, int first, int partner);
void mGapRF_1(PlainAlignment& a, bool moved, int len, int lockstep, int first, int partner);

void mGapRS_G(PlainAlignment& a, bool& moved, int len, int lockstep, int first, int partner);
void mGapRF_G(PlainAlignment& a, bool moved, int len, int lockstep, int first, int partner);
void mGapRF_2S(PlainAlignment& a, bool& moved, int len, int lockstep, int first, int partner);
void mGapLS_1S(PlainAlignment& a, bool& moved, int len, int lockstep, int first, int partner);
void mGapn(PlainAlignment& a, bool moved, int first, int lockstep);
void mGapn1(PlainAlignment& a, bool moved, int first, int lockstep);

}  // namespace plain

// The twelve operators, so that tables and random runs can name a call.
enum class Operator { kRS3, kRF3, kRS2, kRF2, kRS1, kRF1, kRSG, kRFG, kRF2S, kLS1S, kN, kN1 };

// One call with its arguments. mGapn and mGapn1 use `first` and `lockstep` only.
struct OperatorCall {
  Operator op;
  int len = 0;
  int lockstep = 1;
  int first = 1;
  int partner = 0;
};

const char* operatorName(Operator op);
std::string describe(const OperatorCall& call);

// Calls the member of Population, or its plain twin. For a member that takes `moved` by value
// the caller's flag is passed as a copy and stays as it was.
void callPopulation(Population& pop, const OperatorCall& call, bool& moved);
void callPlain(PlainAlignment& a, const OperatorCall& call, bool& moved);

// The rows after `call`, made on a fresh run state holding these rows, marks and gap counts,
// by the member of Population or by its plain twin. `moved` is the caller's flag.
std::vector<std::string> rowsAfterPopulationCall(const OperatorCall& call,
                                                 const std::vector<std::string>& rows,
                                                 const std::string& consensus,
                                                 const std::vector<std::int64_t>& gaps,
                                                 bool& moved);
std::vector<std::string> rowsAfterPlainCall(const OperatorCall& call,
                                            const std::vector<std::string>& rows,
                                            const std::string& consensus,
                                            const std::vector<std::int64_t>& gaps, bool& moved);

// Makes the calls of `generations` generations of rank 0's or another rank's schedule and then
// of the closing phase through `step`, in the generation loop's order, with `evaluate` after each
// group as the loop does; `stride` gives each loop's first row, and `stop` ends the generations
// early once it says so (after too many failures, say).
void runSchedule(int generations, const std::function<void(const OperatorCall&)>& step,
                 const std::function<void()>& evaluate, const std::function<int()>& stride,
                 const std::function<bool()>& stop);

// Random draws of the randomised tests: an int in [lo, hi], true with probability p.
int between(std::mt19937& rng, int lo, int hi);
bool chance(std::mt19937& rng, double p);

// The rows on one line, for failure messages.
std::string show(const std::vector<std::string>& rows);

// Population keeps no data of its own: this builds one on an empty run state, where the
// constructor has nothing to align, so that tests can set up the run state afterwards.
Population populationOnEmptyState();

}  // namespace zorvi::testing
