#pragma once
// The text of the report, built from the run state: for the report file and for a driver that
// writes the same alignment in another form.

#include <functional>
#include <string>
#include <string_view>

namespace zorvi {

// The header line, without its line end: "Zorvi_v.1.0 by ..., Nseq=..., AvgLen=...".
std::string reportHeaderLine();
// The AvgLen value as the header line writes it.
std::string reportAverageLength();
// The score line, without its line end: "LCS=... ID=... SY=... SP=... PWS=... NG=...".
std::string reportScoreLine();
// The whole report: header line, blocks of n_res columns with the consensus row under each,
// score line.
std::string reportText();
// The same text handed to `write` a piece of about a megabyte at a time, in order, so that the
// report of a large alignment is never held whole; stops at the first piece `write` refuses and
// returns false then.
bool writeReportPieces(const std::function<bool(std::string_view)>& write);

}  // namespace zorvi
