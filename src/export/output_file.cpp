// Output through file descriptors, so that every failed write is seen, and the temporary file
// that becomes the target only once it is whole.

#include "export/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace zorvi::exporting {

FdStreamBuf::FdStreamBuf(int fd) : fd_(fd), buffer_(1 << 20) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

bool FdStreamBuf::writeAll(const char* s, std::size_t n) {
  while (n > 0 && !failed_) {
    const ssize_t put = ::write(fd_, s, n);
    if (put < 0) {
      if (errno == EINTR) continue;
      failed_ = true;
      error_ = errno;
      break;
    }
    s += put;
    n -= static_cast<std::size_t>(put);
  }
  return !failed_;
}

bool FdStreamBuf::drain() {
  const bool done = writeAll(pbase(), static_cast<std::size_t>(pptr() - pbase()));
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return done;
}

FdStreamBuf::int_type FdStreamBuf::overflow(int_type c) {
  if (!drain()) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

std::streamsize FdStreamBuf::xsputn(const char* s, std::streamsize n) {
  const auto count = static_cast<std::size_t>(n);
  if (count <= static_cast<std::size_t>(epptr() - pptr())) {
    std::memcpy(pptr(), s, count);
    pbump(static_cast<int>(count));
    return n;
  }
  if (!drain() || !writeAll(s, count)) return 0;
  return n;
}

int FdStreamBuf::sync() { return drain() ? 0 : -1; }

namespace {

// The mode a newly created file gets: 0666 less the process's umask.
mode_t creationMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

std::string reason(int error) { return std::strerror(error); }

}  // namespace

OutputFile::OutputFile(const std::string& target) : target_(target) {
  struct stat existing {};
  const bool exists = !target.empty() && ::stat(target.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) {
    error_ = target + " is a directory";
    return;
  }
  if (target.empty()) {
    fd_ = STDOUT_FILENO;
  } else if (exists && !S_ISREG(existing.st_mode)) {
    // A device or a pipe (/dev/null, /dev/stdout, a FIFO) is written into, never replaced.
    fd_ = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) {
      error_ = "cannot open " + target + ": " + reason(errno);
      return;
    }
    direct_ = true;
  } else {
    const std::filesystem::path path(target);
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    std::string leaf = ".";
    leaf.append(path.filename().string()).append(".XXXXXX");
    std::string pattern = (folder / leaf).string();
    fd_ = ::mkstemp(pattern.data());
    if (fd_ < 0) {
      error_ = "cannot create a temporary file in " + folder.string() + ": " + reason(errno);
      return;
    }
    temporary_ = pattern;
    ::fchmod(fd_, creationMode());
  }
  buffer_ = std::make_unique<FdStreamBuf>(fd_);
  stream_ = std::make_unique<std::ostream>(buffer_.get());
  ok_ = true;
}

OutputFile::~OutputFile() {
  if (direct_ && fd_ >= 0) ::close(fd_);
  if (temporary_.empty()) return;
  if (fd_ >= 0) ::close(fd_);
  if (!committed_) std::remove(temporary_.c_str());
}

bool OutputFile::commit() {
  if (!ok_) return false;
  stream_->flush();
  if (buffer_->failed()) {
    error_ = "cannot write: " + reason(buffer_->error());
    return false;
  }
  if (temporary_.empty() && !direct_) return true;
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    error_ = "cannot write: " + reason(errno);
    return false;
  }
  if (direct_) return true;
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    error_ = "cannot replace " + target_ + ": " + reason(errno);
    return false;
  }
  committed_ = true;
  return true;
}

}  // namespace zorvi::exporting
