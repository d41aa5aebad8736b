#pragma once
// The names and residues that the export formats write.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "export/alignment.h"

namespace zorvi::exporting {

// How much a format lets a name hold.
enum class NameStyle {
  kFree,       // FASTA and the page: any byte but a line feed
  kToken,      // Clustal and PHYLIP: one word of printable ASCII, unique
  kStockholm,  // a token that also cannot start a comment ('#') or the end line ('/')
};

// The name of row r for display: the report's name without its one leading '>'; an empty name
// (or a report that holds no names) gives "row<r+1>".
std::string plainName(std::string_view rawName, std::size_t r);

// The names of every row in the given style. kToken and kStockholm turn every byte outside '!'
// to '~' into '_' and append "_<r+1>" to a name met before, until it is unique.
std::vector<std::string> exportNames(const ExportAlignment& a, NameStyle style);

// Residues as the text formats write them, a whole range in place: the printable ASCII bytes
// '!' to '~' but '<' and '>' stay, every other byte becomes 'X'.
void exportResidues(char* begin, char* end);

// How often each byte value occurs in the rows.
std::vector<std::size_t> residueCounts(const ExportAlignment& a);

// How many residue bytes exportResidues changes, from residueCounts.
std::size_t unwritableResidues(const std::vector<std::size_t>& counts);

}  // namespace zorvi::exporting
