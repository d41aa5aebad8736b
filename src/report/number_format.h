#pragma once
// Number forms of the report.

#include <string>

namespace zorvi {

// A floating value in the general form of printf's %g: 6 significant digits, trailing zeros
// dropped, exponent form below 1e-4 and from 1e6 on.
std::string formatFloat(double value);

}  // namespace zorvi
