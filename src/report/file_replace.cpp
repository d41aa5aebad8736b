#include "report/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>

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

// A name no other writer uses: the process id tells runs apart, the clock and a counter the
// attempts of one run. The base is shortened so the name stays within a file name's limit.
std::string temporaryName(const Place& place, unsigned attempt) {
  const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  return place.folder + "/." + place.base.substr(0, 100) + "." + std::to_string(::getpid()) +
         "." + std::to_string(static_cast<unsigned long long>(ticks) + attempt) + ".tmp";
}

// A folder at the name cannot be replaced by a file.
bool folderAtName(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Creates a fresh temporary file beside `path` with the permissions of an ordinary new file
// (0666 less the umask); -1 when none can be created.
int createTemporary(const std::string& path, std::string& name) {
  const Place place = placeOf(path);
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    name = temporaryName(place, attempt);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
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
  if (path.empty() || folderAtName(path)) return ReplaceResult::kNotCreated;
  std::string temporary;
  const int fd = createTemporary(path, temporary);
  if (fd < 0) return ReplaceResult::kNotCreated;
  // Beyond a file-size limit the write must fail with EFBIG rather than the signal end the run.
  std::signal(SIGXFSZ, SIG_IGN);
  bool ok = writeAll(fd, content);
  ok = ok && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(temporary.c_str());
    return ReplaceResult::kNotWritten;
  }
  syncFolder(path);
  return ReplaceResult::kReplaced;
}

bool canCreateFile(const std::string& path) {
  if (path.empty() || folderAtName(path)) return false;
  std::string temporary;
  const int fd = createTemporary(path, temporary);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(temporary.c_str());
  return true;
}

}  // namespace zorvi
