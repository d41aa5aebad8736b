#pragma once
// The texts of the run driver: usage text and banner.

namespace zorvi {

// Prints the usage text, 18 lines.
void msg();

// Prints the banner that opens a run, ending with the report name.
void printBanner();

}  // namespace zorvi
