#pragma once
// Reading the lines of an input file, shared by the counting pass and both sequence readers so
// the line rules live in one place:
//  - only a line feed ends a line, and lines may have any length;
//  - a carriage return directly before the line feed (or at the very end of an unterminated
//    last line) belongs to the line ending, not to the line;
//  - a zero byte ends the line's content: the bytes after it are dropped;
//  - a last line without a line feed is read like any other.

#include <cstdio>
#include <string>

namespace zorvi {

class LineReader {
 public:
  // Opens the named file for reading; ok() tells whether that worked. A directory does not
  // count as a readable file.
  explicit LineReader(const std::string& path);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  bool ok() const { return file_ != nullptr; }

  // Reads the next line into `line`; false when the file holds no further line.
  bool next(std::string& line);

 private:
  std::FILE* file_ = nullptr;
  char* buffer_ = nullptr;
  std::size_t capacity_ = 0;
};

}  // namespace zorvi
