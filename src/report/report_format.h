#pragma once
// The report's layout, shared by the program that writes it (report/report_writer.cpp) and the
// one that reads it back (export/report_reader.cpp): change a piece here and both follow.
//
//   Zorvi_v.<version> by Zorvi developers, Nseq=<rows>, AvgLen=<mean length>
//   <name> <at most kBlockColumns columns of the row>      (each row, block after block)
//   <blanks as wide as the names plus one><the marks>       (when there are two rows or more)
//   LCS=<n>  ID=<x>/<x%>%  SY=<x>/<x%>%  SP=<x>  PWS=<x>  NG=<x>
//
// Constants only, so that any library may include it.

#include <cstddef>
#include <string_view>

#include "zorvi/version.h"

namespace zorvi::report_format {

// The header line: these bytes, the credit, then the row count and the mean length. A reader
// takes any credit: the fields are the last ones on the line.
inline constexpr std::string_view kHeaderStart = "Zorvi_v." ZORVI_VERSION " by ";
inline constexpr std::string_view kCredit = "Zorvi developers";
inline constexpr std::string_view kRowsField = ", Nseq=";
inline constexpr std::string_view kLengthField = ", AvgLen=";

// Alignment columns per block; the last block may hold fewer.
inline constexpr std::size_t kBlockColumns = 70;

// The marks of the consensus line, one per column: identical letters in every row, no gap but
// letters that differ, and a gap in some row.
inline constexpr char kIdenticalMark = '*';
inline constexpr char kGapFreeMark = ':';
inline constexpr char kGappedMark = '.';
inline constexpr std::string_view kMarks = "*:.";

// The score line's labels in their order; ID and SY are followed by "/", their percentage of
// the width and kPercent.
inline constexpr std::string_view kLcsLabel = "LCS=";
inline constexpr std::string_view kIdLabel = "  ID=";
inline constexpr std::string_view kSyLabel = "  SY=";
inline constexpr std::string_view kSpLabel = "  SP=";
inline constexpr std::string_view kPwsLabel = "  PWS=";
inline constexpr std::string_view kNgLabel = "  NG=";
inline constexpr std::string_view kPercent = "%";

}  // namespace zorvi::report_format
