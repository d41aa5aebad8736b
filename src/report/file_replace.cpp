#include "report/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace zorvi {

namespace {

struct Place {
  std::string folder;  // where the temporary file goes: the folder of the name
  std::string base;    // the last component of the name
};

Place placeOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// The longest file name the folder allows; the usual 255 when it cannot be asked.
std::size_t nameLimit(const Place& place) {
  const long limit = ::pathconf(place.folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : std::size_t{NAME_MAX};
}

// A name no other writer uses: the process id tells runs apart, the clock and a counter the
// attempts of one run. The base is shortened as far as needed for the whole name to stay within
// the folder's limit, so that a temporary file can be made wherever the final name can exist.
std::string temporaryName(const Place& place, std::size_t limit, unsigned attempt) {
  const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  std::string tail = ".";
  tail += std::to_string(::getpid());
  tail += '.';
  tail += std::to_string(static_cast<unsigned long long>(ticks) + attempt);
  tail += ".tmp";
  const std::size_t room = limit > tail.size() + 1 ? limit - tail.size() - 1 : 0;
  std::string name = place.folder;
  name += "/.";
  name.append(place.base, 0, room);
  name += tail;
  return name;
}

// A folder at the name cannot be replaced by a file. A symbolic link there is replaced itself,
// wherever it points, so it is not followed.
bool folderAtName(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The temporary file that exists right now, for the handler of the signals that end a run from
// outside (an interrupt, a termination, a hang-up): it removes the file and then lets the signal
// end the process as it would have, so that nothing is left behind and the status is the
// signal's. The handler may only read plain memory, hence the fixed buffer.
char pendingName[PATH_MAX];
volatile std::sig_atomic_t pendingSet = 0;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void removePendingAndRaise(int signal) {
  if (pendingSet != 0) ::unlink(pendingName);
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  ::sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  // Blocked while its handler runs, the signal arrives again as soon as the handler returns.
  ::raise(signal);
}

// While one exists, the temporary file is removed should one of those signals end the process.
// A signal that was ignored stays ignored; the dispositions are restored afterwards.
class PendingTemporary {
 public:
  PendingTemporary() {
    struct sigaction handler {};
    handler.sa_handler = removePendingAndRaise;
    ::sigemptyset(&handler.sa_mask);
    for (int signal : kEndingSignals) ::sigaddset(&handler.sa_mask, signal);
    for (std::size_t k = 0; k < std::size(kEndingSignals); ++k) {
      installed_[k] = ::sigaction(kEndingSignals[k], nullptr, &saved_[k]) == 0 &&
                      saved_[k].sa_handler != SIG_IGN &&
                      ::sigaction(kEndingSignals[k], &handler, nullptr) == 0;
    }
  }
  ~PendingTemporary() {
    pendingSet = 0;
    for (std::size_t k = 0; k < std::size(kEndingSignals); ++k) {
      if (installed_[k]) ::sigaction(kEndingSignals[k], &saved_[k], nullptr);
    }
  }
  PendingTemporary(const PendingTemporary&) = delete;
  PendingTemporary& operator=(const PendingTemporary&) = delete;

  // Notes the name before the file is created, so that no moment passes with the file there
  // and unknown to the handler; a name too long for the buffer cannot be created either.
  void note(const std::string& name) {
    pendingSet = 0;
    if (name.size() >= sizeof(pendingName)) return;
    std::memcpy(pendingName, name.c_str(), name.size() + 1);
    pendingSet = 1;
  }
  // The file is gone or renamed: nothing to remove any more.
  void clear() { pendingSet = 0; }

 private:
  struct sigaction saved_[std::size(kEndingSignals)]{};
  bool installed_[std::size(kEndingSignals)]{};
};

// Whether a file can exist under the name at all: its last component within the folder's limit.
bool nameFits(const std::string& path, std::size_t limit) {
  return !path.empty() && placeOf(path).base.size() <= limit;
}

// Creates a fresh temporary file beside `path` with the permissions of an ordinary new file
// (0666 less the umask); -1 when none can be created.
int createTemporary(const std::string& path, std::string& name, PendingTemporary& pending) {
  const Place place = placeOf(path);
  const std::size_t limit = nameLimit(place);
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    name = temporaryName(place, limit, attempt);
    pending.note(name);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    pending.clear();
    if (errno != EEXIST) return -1;
  }
  return -1;
}

bool writeAll(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Makes the rename itself durable. Some file systems cannot sync a folder; the report is then
// complete under its name all the same, so that is no failure.
void syncFolder(const std::string& path) {
  const int fd = ::open(placeOf(path).folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

ReplaceResult replaceFile(const std::string& path, std::string_view content) {
  return replaceFileInPieces(path, [content](const PieceWriter& write) { return write(content); });
}

ReplaceResult replaceFileInPieces(const std::string& path,
                                  const std::function<bool(const PieceWriter&)>& produce) {
  if (path.empty() || folderAtName(path) || !nameFits(path, nameLimit(placeOf(path)))) {
    return ReplaceResult::kNotCreated;
  }
  PendingTemporary pending;
  std::string temporary;
  const int fd = createTemporary(path, temporary, pending);
  if (fd < 0) return ReplaceResult::kNotCreated;
  // Beyond a file-size limit the write must fail with EFBIG rather than the signal end the run.
  std::signal(SIGXFSZ, SIG_IGN);
  bool written = true;
  const PieceWriter write = [&](std::string_view piece) {
    written = written && writeAll(fd, piece);
    return written;
  };
  bool ok = false;
  try {
    ok = produce(write) && written;
  } catch (...) {
    // Making the content failed (out of memory, say): no half-written file may stay behind.
    ::close(fd);
    ::unlink(temporary.c_str());
    throw;
  }
  ok = ok && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(temporary.c_str());
    return ReplaceResult::kNotWritten;
  }
  pending.clear();
  syncFolder(path);
  return ReplaceResult::kReplaced;
}

bool canCreateFile(const std::string& path) {
  if (path.empty() || folderAtName(path) || !nameFits(path, nameLimit(placeOf(path)))) {
    return false;
  }
  PendingTemporary pending;
  std::string temporary;
  const int fd = createTemporary(path, temporary, pending);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(temporary.c_str());
  return true;
}

}  // namespace zorvi
