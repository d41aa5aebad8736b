#include "run/line_reader.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

namespace zorvi {

LineReader::LineReader(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return;
  file_ = std::fopen(path.c_str(), "rb");
}

LineReader::~LineReader() {
  if (file_ != nullptr) std::fclose(file_);
  std::free(buffer_);
}

bool LineReader::next(std::string& line) {
  line.clear();
  if (file_ == nullptr) return false;
  // getline reports the true byte count, so zero bytes inside a line do not hide its end.
  const ssize_t got = ::getline(&buffer_, &capacity_, file_);
  if (got <= 0) return false;
  std::size_t n = static_cast<std::size_t>(got);
  if (buffer_[n - 1] == '\n') --n;
  if (n > 0 && buffer_[n - 1] == '\r') --n;
  const void* zero = std::memchr(buffer_, '\0', n);
  if (zero != nullptr) n = static_cast<std::size_t>(static_cast<const char*>(zero) - buffer_);
  line.assign(buffer_, n);
  return true;
}

}  // namespace zorvi
