#include "run/line_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "run/fasta_format.h"

namespace zorvi {

LineReader::LineReader(const std::string& path) {
  // Opening without blocking: a FIFO with no writer would otherwise wait forever here. Only a
  // regular file counts as readable, so nothing but a real file is ever read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  file_ = ::fdopen(fd, "rb");
  if (file_ == nullptr) ::close(fd);
}

LineReader::~LineReader() {
  if (file_ != nullptr) std::fclose(file_);
  std::free(buffer_);
}

bool LineReader::next(std::string& line) {
  line.clear();
  if (file_ == nullptr || failed_) return false;
  // getline reports the true byte count, so zero bytes inside a line do not hide its end.
  errno = 0;
  const ssize_t got = ::getline(&buffer_, &capacity_, file_);
  if (got <= 0) {
    // -1 means the end of the file only when the stream says so and reports no error: a buffer
    // that could not grow sets ENOMEM and neither flag, a failed read sets the error flag.
    if (std::feof(file_) && !std::ferror(file_)) return false;
    if (errno == ENOMEM) {
      // The line buffer is most of what this reader holds: given back, it leaves room for the
      // message that follows.
      std::free(buffer_);
      buffer_ = nullptr;
      capacity_ = 0;
      throw std::bad_alloc();
    }
    failed_ = true;
    return false;
  }
  // A read that failed part way through the line hands back what came before the failure: that
  // is not known to be the whole line.
  if (std::ferror(file_)) {
    failed_ = true;
    return false;
  }
  std::size_t n = static_cast<std::size_t>(got);
  std::size_t from = 0;
  if (atStart_) {
    atStart_ = false;
    if (std::string_view(buffer_, n).starts_with(kByteOrderMark)) from = kByteOrderMark.size();
  }
  if (buffer_[n - 1] == '\n') --n;
  if (n > from && buffer_[n - 1] == '\r') --n;
  const void* zero = std::memchr(buffer_ + from, '\0', n - from);
  if (zero != nullptr) {
    sawZeroByte_ = true;
    n = static_cast<std::size_t>(static_cast<const char*>(zero) - buffer_);
  }
  line.assign(buffer_ + from, n - from);
  return true;
}

bool LineReader::firstHeader(std::string& line) {
  while (next(line)) {
    if (isHeaderLine(line)) return true;
    if (!isBlankLine(line)) return false;
  }
  return false;
}

}  // namespace zorvi
