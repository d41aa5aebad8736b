#pragma once
// One float as a lane of width 1: the operations the profile recurrence (gotoh_row.h) is written
// in, for the columns no vector covers and for every column in a build without vector code.
// Masks are bools, states the small numbers of the traceback byte.

namespace zorvi::profile {

struct ScalarLane {
  using Value = float;
  using Mask = bool;
  using State = unsigned char;  // 0, 1 or 2 per cell
  static constexpr int kWidth = 1;

  static Value broadcast(float v) { return v; }
  static Value load(const float* p) { return *p; }
  static void store(float* p, Value v) { *p = v; }
  static Value add(Value a, Value b) { return a + b; }
  static Value sub(Value a, Value b) { return a - b; }
  static Value mul(Value a, Value b) { return a * b; }
  static Mask greater(Value a, Value b) { return a > b; }
  // `yes` where the mask holds, `no` elsewhere.
  static Value select(Mask take, Value yes, Value no) { return take ? yes : no; }
  // 2 where `second` holds, else 1 where `first` holds, else 0.
  static State choose(Mask first, Mask second) {
    return second ? State{2} : static_cast<State>(first ? 1 : 0);
  }
  // The traceback bytes of kWidth cells: M's predecessor in bits 0-1, X's in bits 2-3.
  static void storeTrace(unsigned char* p, State m, State x) {
    *p = static_cast<unsigned char>(m | (x << 2));
  }
};

}  // namespace zorvi::profile
