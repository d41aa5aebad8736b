/*
 * Formats report numbers with snprintf; the longest %g output fits the 64-byte buffer.
 */
#include "report/number_format.h"

#include <cstdio>

namespace zorvi {

std::string formatFloat(double value) {
  char buffer[64];
  const int n = std::snprintf(buffer, sizeof buffer, "%g", value);
  return std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

}  // namespace zorvi
