#pragma once
// Where an export goes: standard output, or a file that appears whole or not at all.

#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace zorvi::exporting {

// Whether the two names reach one file (compared by device and inode: "./r", a symbolic or a
// hard link all count); false when either does not exist.
bool sameFile(const std::string& a, const std::string& b);

// An unbuffered-by-the-library stream buffer over a file descriptor, large writes straight
// through; it remembers the first failed write.
class FdStreamBuf : public std::streambuf {
 public:
  explicit FdStreamBuf(int fd);
  bool failed() const { return failed_; }
  int error() const { return error_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  bool drain();
  bool writeAll(const char* s, std::size_t n);
  int fd_;
  std::vector<char> buffer_;
  bool failed_ = false;
  int error_ = 0;
};

// The output of one export. To a regular file (or a new one): written to a temporary file
// created exclusively in the target's folder and renamed onto the target by commit(); removed if
// commit() is not reached, and also when SIGINT, SIGTERM or SIGHUP ends the process meanwhile
// (which then ends with that signal's usual status). SIGXFSZ is ignored, so a file-size limit
// fails the write instead of killing the process. An existing device or pipe is written into
// directly.
class OutputFile {
 public:
  // Standard output when `target` is empty. On failure ok() is false and error() says why.
  explicit OutputFile(const std::string& target);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  std::ostream& stream() { return *stream_; }

  // Flushes and, for a file, renames it onto the target; false (temporary file removed) when
  // any write failed.
  bool commit();

 private:
  std::string target_, temporary_;
  int fd_ = -1;
  bool ok_ = false, committed_ = false, direct_ = false;
  std::string error_;
  std::unique_ptr<FdStreamBuf> buffer_;
  std::unique_ptr<std::ostream> stream_;
};

}  // namespace zorvi::exporting
