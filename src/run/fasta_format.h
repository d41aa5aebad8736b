#pragma once
// Rules of the input format shared by the counting pass and both readers.

#include <string>
#include <string_view>

namespace zorvi {

// A UTF-8 byte-order mark; skipped where it opens the file.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A line that starts a sequence.
inline bool isHeaderLine(const std::string& line) { return !line.empty() && line[0] == '>'; }

// A line that may stand before the first header: empty, or only spaces and tabs.
inline bool isBlankLine(const std::string& line) {
  return line.find_first_not_of(" \t") == std::string::npos;
}

// The name of a sequence: its header line from the first byte up to the first space.
inline std::string headerName(const std::string& line) { return line.substr(0, line.find(' ')); }

// Turns a residue line into the residues it adds, in place: '-' is a gap of an aligned input,
// not a residue, so it is dropped; only the bytes a to z change case. Header lines never pass
// through here, so a name keeps every byte.
inline void residuesOfLine(std::string& line) {
  std::size_t kept = 0;
  for (char ch : line) {
    if (ch == '-') continue;
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    line[kept++] = ch;
  }
  line.resize(kept);
}

}  // namespace zorvi
