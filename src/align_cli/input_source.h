#pragma once
// The input as the readers take it: a file they can open by name. A plain regular file is
// read where it lies. Standard input, a pipe and gzip-compressed data (told from the first two
// bytes, never from the name) are first written, decompressed, into a file without a name in
// TMPDIR (or /tmp), which the readers reach as /proc/self/fd/N. The file has no name from the
// moment it exists, so nothing is ever left behind: not after an error, a signal or a kill.

#include <string>

namespace zorvi::align_cli {

class InputSource {
 public:
  InputSource() = default;
  ~InputSource();
  InputSource(const InputSource&) = delete;
  InputSource& operator=(const InputSource&) = delete;

  // Prepares `name` ("-": standard input). False, with error() set to one line naming the
  // input and the cause, when it cannot be read or its compressed data are unfit.
  bool open(const std::string& name);

  // The bytes of the prepared input, read back (for ranks that cannot read it themselves).
  bool contents(std::string& bytes);
  // Prepares these bytes, under `label`, as if read (and decompressed) from an input.
  bool adopt(const std::string& label, const std::string& bytes);

  // The name the readers open.
  const std::string& readerPath() const { return readerPath_; }
  // The input as messages name it: the file name, or "standard input".
  const std::string& label() const { return label_; }
  const std::string& error() const { return error_; }

 private:
  bool spool(int from, const char* peeked, std::size_t peekedSize);
  bool makeSpool();
  bool fail(const std::string& what);

  std::string readerPath_, label_, error_;
  int spoolFd_ = -1;
};

// Whether these bytes begin gzip data (1f 8b).
bool gzipMagic(const char* bytes, std::size_t size);

}  // namespace zorvi::align_cli
