#pragma once
// The counting pass over the input file.

#include <optional>
#include <string>

namespace zorvi {

class LineReader;

// The number of lines of the file that begin with '>'; 0 when the file is not FASTA (no header,
// a line other than a blank one before the first header, or a zero byte anywhere); nothing when
// it cannot be opened or a read fails part way. Throws std::bad_alloc when memory runs out.
std::optional<int> countHeaders(const std::string& path);
std::optional<int> countHeaders(LineReader& reader);

// Sets TOTAL from file_seq; 0 when the file holds a sequence, -1 otherwise (rank 0 has then
// printed the usage text and the reason).
int getTOTAL();

}  // namespace zorvi
