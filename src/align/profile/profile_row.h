#pragma once
// One row of the profile alignment's three tables (the recurrences are in profile_dp.cpp),
// written once over a lane: ScalarLane (lane_scalar.h) for one column at a time, Sse2Lane
// (lane_sse2.h) for four. M and X of a cell read only the row above, so they run in lanes
// across the row; Y reads its left neighbour and follows one column at a time.
// Takes pointers and costs only; what it reads and writes is listed in the structs below.
// The passes are forced inline into the caller's row loop: left as calls of their own, once per
// row, GCC 12's code made whole runs of the accurate start about 10% slower.

#include "align/profile/lane_scalar.h"

namespace zorvi::profile {

// Arg-max of three values, lane by lane, with ties to the earlier one (M, then X, then Y):
// every maximum of the alignment takes this order.
template <class Lane>
typename Lane::Value best3(typename Lane::Value m, typename Lane::Value x, typename Lane::Value y,
                           typename Lane::State& from) {
  const typename Lane::Mask takeX = Lane::greater(x, m);
  const typename Lane::Value v = Lane::select(takeX, x, m);
  const typename Lane::Mask takeY = Lane::greater(y, v);
  from = Lane::choose(takeX, takeY);
  return Lane::select(takeY, y, v);
}

// The M and X pass over row i; arrays are indexed by column j = 0..m.
struct MatchAndXRow {
  const float* aboveM;  // M, X and Y of row i-1
  const float* aboveX;
  const float* aboveY;
  const float* score;   // score[j-1]: a's column i-1 against b's column j-1
  const float* xShape;  // the opening share of b's boundary j
  float xOpen;          // X's opening cost in this row, before the boundary's share
  float xExtend;        // X's extension cost in this row
  float* m;             // M and X of row i (written)
  float* x;
  unsigned char* trace;  // the row's traceback bytes, bits 0-3 written; unused without trace
};

// X of the cells from column j on, one lane wide, with the given costs.
template <class Lane>
typename Lane::Value xCells(const MatchAndXRow& r, int j, typename Lane::Value open,
                            typename Lane::Value extend, typename Lane::State& from) {
  const typename Lane::Value o = Lane::mul(open, Lane::load(r.xShape + j));
  const typename Lane::Value v =
      best3<Lane>(Lane::sub(Lane::load(r.aboveM + j), o), Lane::load(r.aboveX + j),
                  Lane::sub(Lane::load(r.aboveY + j), o), from);
  return Lane::sub(v, extend);
}

// M and X of columns from, from + W, ... (W = Lane::kWidth) while a whole lane fits before
// `end`; returns the first column left unfilled. Needs from >= 1.
template <class Lane, bool kTrace>
[[gnu::always_inline]] inline int fillMatchAndX(const MatchAndXRow& rowArgs, int from, int end) {
  // A copy of its own: the byte stores of the trace may alias anything reached through a
  // reference, which would reload every pointer after each store.
  const MatchAndXRow r = rowArgs;
  const typename Lane::Value open = Lane::broadcast(r.xOpen);
  const typename Lane::Value extend = Lane::broadcast(r.xExtend);
  int j = from;
  for (; j + Lane::kWidth <= end; j += Lane::kWidth) {
    typename Lane::State tm, tx;
    const typename Lane::Value vm =
        best3<Lane>(Lane::load(r.aboveM + j - 1), Lane::load(r.aboveX + j - 1),
                    Lane::load(r.aboveY + j - 1), tm);
    Lane::store(r.m + j, Lane::add(vm, Lane::load(r.score + j - 1)));
    Lane::store(r.x + j, xCells<Lane>(r, j, open, extend, tx));
    if constexpr (kTrace) Lane::storeTrace(r.trace + j, tm, tx);
  }
  return j;
}

// The Y pass over one row, after its M and X; arrays are indexed by column j = 0..m.
struct YRow {
  const float* m;  // M and X of this row
  const float* x;
  float* y;           // Y of this row: y[0] is read, y[1..m] written
  const float* open;  // open[j-1], extend[j-1]: Y's costs in column j, before the share
  const float* extend;
  float shape;           // the opening share of a's boundary at this row
  int columns;           // m
  unsigned char* trace;  // bits 4-5 of bytes 1..m or'ed in; unused without trace
};

template <bool kTrace>
[[gnu::always_inline]] inline void fillY(const YRow& r) {
  // Locals, for the same reason as in fillMatchAndX.
  const float* m = r.m;
  const float* x = r.x;
  float* y = r.y;
  const float* open = r.open;
  const float* extend = r.extend;
  const float shape = r.shape;
  const int columns = r.columns;
  unsigned char* trace = r.trace;
  float left = y[0];
  for (int j = 1; j <= columns; ++j) {
    const float o = open[j - 1] * shape;
    ScalarLane::State ty;
    const float v = best3<ScalarLane>(m[j - 1] - o, x[j - 1] - o, left, ty);
    y[j] = left = v - extend[j - 1];
    if constexpr (kTrace) trace[j] = static_cast<unsigned char>(trace[j] | (ty << 4));
  }
}

}  // namespace zorvi::profile
