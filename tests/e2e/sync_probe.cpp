// A library preloaded into zorvi by the end-to-end tests: it records every fsync and rename, one
// line each ("fsync PATH", "rename FROM TO"), in the file named by ZORVI_SYNC_PROBE, and forwards
// the call. When a temporary file (a name ending in ".tmp") is synced, ZORVI_SYNC_PROBE_SIGNAL set
// to a signal number makes it send the process that signal, and ZORVI_SYNC_PROBE_PAUSE set to a
// number of seconds makes it wait that long first: so a test can end a run, from inside or from
// outside, at the moment its report exists only as a temporary file, without racing it.

#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

template <class F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void record(const std::string& line) {
  const char* path = std::getenv("ZORVI_SYNC_PROBE");
  if (path == nullptr) return;
  if (FILE* out = std::fopen(path, "a")) {
    std::fprintf(out, "%s\n", line.c_str());
    std::fclose(out);
  }
}

std::string pathOf(int fd) {
  char target[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), target, sizeof(target));
  return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "?";
}

}  // namespace

extern "C" int fsync(int fd) {
  const std::string path = pathOf(fd);
  record("fsync " + path);
  if (path.size() > 4 && path.compare(path.size() - 4, 4, ".tmp") == 0) {
    if (const char* pause = std::getenv("ZORVI_SYNC_PROBE_PAUSE")) ::sleep(std::atoi(pause));
    if (const char* signal = std::getenv("ZORVI_SYNC_PROBE_SIGNAL")) ::kill(::getpid(), std::atoi(signal));
  }
  static const auto real = next<int (*)(int)>("fsync");
  return real(fd);
}

extern "C" int rename(const char* from, const char* to) {
  record(std::string("rename ") + from + " " + to);
  static const auto real = next<int (*)(const char*, const char*)>("rename");
  return real(from, to);
}
