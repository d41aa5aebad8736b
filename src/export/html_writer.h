#pragma once
// The alignment as one self-contained HTML page.

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "export/alignment.h"

namespace zorvi::exporting {

// From the byte counts of the rows: "dna" when at least 90% of the residue letters are A, C, G,
// T, U or N (and there is at least one), "protein" otherwise; the page's first colour scheme.
std::string_view detectAlphabet(const std::vector<std::size_t>& residueCounts);

// Text, taken as UTF-8, made safe inside HTML: &, <, >, " as entities, control characters as
// '?', every other character as it is (the page is UTF-8), and each byte that is not part of a
// well-formed UTF-8 sequence as U+FFFD.
std::string htmlText(std::string_view text);

// A JSON string literal of the text taken as UTF-8, all in printable ASCII (so also safe inside
// a <script> element): characters outside it as \u escapes, surrogate pairs beyond the first
// plane, and each byte that is not part of a well-formed UTF-8 sequence as \ufffd.
std::string jsonString(std::string_view text);

// Writes the page: header line, score line, colour scheme switch and the canvas view.
// `title` names the report (shown as the page's title).
void writeHtml(const ExportAlignment& a, const std::string& title, std::ostream& out);
// The same, with the residue counts of `a` (residueCounts) already at hand.
void writeHtml(const ExportAlignment& a, const std::vector<std::size_t>& counts,
               const std::string& title, std::ostream& out);

}  // namespace zorvi::exporting
