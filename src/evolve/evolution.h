#pragma once
// The evolution drivers: the generation loop for two or more sequences, and the run for a
// single sequence.

#include "align/population.h"
#include "evolve/rank_exchange.h"

namespace zorvi {

enum class RunEnd {
  kReported,      // the report was written (or another rank writes it)
  kReportFailed,  // this rank could not write the report and has said so
  kUnreadable,    // the single-sequence reader could not open the input and has said so
};

// From this many members on, the accurate mode keeps its initial alignment as it is: the
// generations only exchange its fitness and the closing phase is left out. Measured on families
// of 2,000 to 100,000 members, the gap-shift operators moved the sum-of-pairs score of the
// accurate start by 0.001 at most and lowered its total-column score, while they took most of
// the run's time and their shared gap tally, a second copy of the rows, half its memory.
inline constexpr int kAccurateKeptStartRows = 5000;

// Whether this run keeps its accurate start as it is: a family of kAccurateKeptStartRows members
// or more, or a protein family of any size. On protein families of 7 to 500 members the
// operators left the sum-of-pairs score of the start as it was (within 0.002) and lowered its
// total-column score by 0.01 to 0.04 on most of them: they gather gaps that the profile
// alignment had placed by residue type.
bool accurateKeepsStart();

// The generation loop on this rank: initial alignment, generations of the operator schedule with
// the fitness exchange, the closing phase, and the report on the best rank.
RunEnd GAp(int generationLimit, RankExchange& exchange);

// The single-sequence run: the one sequence as the only row, scored and reported.
RunEnd GAo();

// What the rank holding the chosen alignment does with it: the driver's deliverResult hook when
// set, else the report.
RunEnd deliverAlignment(Population& population, int generation);

// The operator schedule. The generation body: groups 1 to 5, each followed by an evaluation.
void generationBody(Population& population, int generation);
// The closing phase: groups 6 to 9, an evaluation after every call.
void closingPhase(Population& population, int generation);
// The stride passed as `first`: 1 on rank 0; on other ranks 1 or 2, one draw of std::rand.
int drawStride();

}  // namespace zorvi
