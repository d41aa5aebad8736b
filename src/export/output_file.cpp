// Output through file descriptors, so that every failed write is seen, and the temporary file
// that becomes the target only once it is whole.

#include "export/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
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

// The temporary file being written, for the signal handler below; null when there is none.
std::atomic<const char*> pendingTemporary{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Removes the temporary file, then lets the signal end the process as it would have, so that the
// caller sees the usual status (128 + the signal). Only async-signal-safe calls.
extern "C" void removeTemporaryAndEnd(int signal) {
  const char* path = pendingTemporary.exchange(nullptr);
  if (path != nullptr) ::unlink(path);
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  ::sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  ::raise(signal);  // delivered as the handler returns
}

// Catches the signals that end a process from outside; a signal the process was started with
// ignored (nohup, a background job) stays ignored.
void catchEndingSignals() {
  static bool done = false;
  if (done) return;
  done = true;
  struct sigaction handler {};
  handler.sa_handler = removeTemporaryAndEnd;
  ::sigemptyset(&handler.sa_mask);
  for (const int s : kEndingSignals) ::sigaddset(&handler.sa_mask, s);
  for (const int s : kEndingSignals) {
    struct sigaction old {};
    if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(s, &handler, nullptr);
  }
}

// Holds the ending signals back while the temporary file is created, renamed or removed, so that
// the handler never sees it half registered.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    ::sigemptyset(&held);
    for (const int s : kEndingSignals) ::sigaddset(&held, s);
    ::sigprocmask(SIG_BLOCK, &held, &before_);
  }
  ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_;
};

// The leaf of the temporary file: "." + the target's leaf + ".XXXXXX", the target's leaf cut
// short where needed so that the whole stays within what the folder allows for a name, so the
// temporary file can be made wherever the target can.
std::string temporaryLeaf(const std::filesystem::path& folder, std::string leaf) {
  long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  if (longest <= 0) longest = NAME_MAX;
  const std::size_t room = static_cast<std::size_t>(std::max(longest - 8, 1L));
  if (leaf.size() > room) leaf.resize(room);
  return "." + leaf + ".XXXXXX";
}

}  // namespace

bool sameFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

OutputFile::OutputFile(const std::string& target) : target_(target) {
  // A file-size limit must show as a failed write (EFBIG), reported like any other, rather than
  // end the process with the temporary file left behind.
  std::signal(SIGXFSZ, SIG_IGN);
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
    std::string pattern = (folder / temporaryLeaf(folder, path.filename().string())).string();
    catchEndingSignals();
    {
      const SignalsHeld held;
      fd_ = ::mkstemp(pattern.data());
      if (fd_ < 0) {
        error_ = "cannot create a temporary file in " + folder.string() + ": " + reason(errno);
        return;
      }
      temporary_ = pattern;
      pendingTemporary.store(temporary_.c_str());
    }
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
  const SignalsHeld held;
  const char* mine = temporary_.c_str();
  pendingTemporary.compare_exchange_strong(mine, nullptr);
  if (!committed_) ::unlink(temporary_.c_str());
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
  const SignalsHeld held;
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    error_ = "cannot replace " + target_ + ": " + reason(errno);
    return false;
  }
  const char* mine = temporary_.c_str();
  pendingTemporary.compare_exchange_strong(mine, nullptr);
  committed_ = true;
  return true;
}

}  // namespace zorvi::exporting
