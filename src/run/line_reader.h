#pragma once
// Reading the lines of an input file, shared by the counting pass and both sequence readers so
// the line rules live in one place:
//  - only a regular file can be opened: a FIFO, a socket, a terminal or a device is refused at
//    once, without waiting for a writer;
//  - only a line feed ends a line, and lines may have any length;
//  - a carriage return directly before the line feed (or at the very end of an unterminated
//    last line) belongs to the line ending, not to the line;
//  - a UTF-8 byte-order mark at the very start of the file is not part of the first line;
//  - a zero byte ends the line's content (the bytes after it are dropped) and is remembered,
//    because a file holding one is not FASTA;
//  - a last line without a line feed is read like any other;
//  - a read that fails is never taken for the end of the file: memory running out while a line
//    is read is an allocation failure (std::bad_alloc) like any other, and any other failure
//    ends the reading with failed() set, so that the caller treats the file as unreadable
//    instead of as shorter than it is.

#include <cstdio>
#include <string>

namespace zorvi {

class LineReader {
 public:
  // Opens the named file for reading; ok() tells whether that worked.
  explicit LineReader(const std::string& path);
  // Reads an open stream, which the reader then owns and closes.
  explicit LineReader(std::FILE* file) : file_(file) {}
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  bool ok() const { return file_ != nullptr; }

  // Reads the next line into `line`; false when the file holds no further line, or when the
  // read failed (then failed() is true). Throws std::bad_alloc when memory runs out.
  bool next(std::string& line);

  // Skips the blank lines that may open the file and reads its first header into `line`;
  // false when the file ends first or another line stands before the first header.
  bool firstHeader(std::string& line);

  // Whether a line read so far held a zero byte.
  bool sawZeroByte() const { return sawZeroByte_; }

  // Whether a read failed before the end of the file: what was read is not the whole file.
  bool failed() const { return failed_; }

 private:
  std::FILE* file_ = nullptr;
  char* buffer_ = nullptr;
  std::size_t capacity_ = 0;
  bool atStart_ = true;
  bool sawZeroByte_ = false;
  bool failed_ = false;
};

}  // namespace zorvi
