#pragma once
// Rules of the input format shared by the readers.

#include <string>

namespace zorvi {

// The name of a sequence: its header line from the first byte up to the first space.
inline std::string headerName(const std::string& line) {
  return line.substr(0, line.find(' '));
}

// Upper-cases a residue line in place: only the bytes a to z change.
inline void upperCaseResidues(std::string& line) {
  for (char& ch : line) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
}

}  // namespace zorvi
