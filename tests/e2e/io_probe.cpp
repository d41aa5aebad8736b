// A library preloaded into zorvi by the end-to-end tests, to show what it does when the system
// calls it makes fail or are interrupted.
//
// It records every fsync and rename, one line each ("fsync PATH", "rename FROM TO"), in the file
// named by ZORVI_IO_PROBE, and forwards the call. When a temporary file (a name ending in ".tmp")
// is synced, ZORVI_IO_PROBE_SIGNAL set to a signal number makes it send the process that signal,
// and ZORVI_IO_PROBE_PAUSE set to a number of seconds makes it wait that long first: so a test
// can end a run, from inside or from outside, at the moment its report exists only as a
// temporary file, without racing it.
//
// With ZORVI_IO_PROBE_FAIL_LINE set to n, the n-th line read (counted over the whole process,
// from 1) fails with the error number in ZORVI_IO_PROBE_ERRNO, as a read from a failing disk or a
// line buffer that cannot grow would.

#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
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
  const char* path = std::getenv("ZORVI_IO_PROBE");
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
    if (const char* pause = std::getenv("ZORVI_IO_PROBE_PAUSE")) ::sleep(std::atoi(pause));
    if (const char* signal = std::getenv("ZORVI_IO_PROBE_SIGNAL"))
      ::kill(::getpid(), std::atoi(signal));
  }
  static const auto real = next<int (*)(int)>("fsync");
  return real(fd);
}

extern "C" int rename(const char* from, const char* to) {
  record(std::string("rename ") + from + " " + to);
  static const auto real = next<int (*)(const char*, const char*)>("rename");
  return real(from, to);
}

namespace {

// Whether this line read is the one to fail; then errno holds the error.
bool failsNow() {
  static long count = 0;
  const char* failAt = std::getenv("ZORVI_IO_PROBE_FAIL_LINE");
  if (failAt == nullptr || ++count != std::atol(failAt)) return false;
  const char* error = std::getenv("ZORVI_IO_PROBE_ERRNO");
  errno = error != nullptr ? std::atoi(error) : EIO;
  return true;
}

}  // namespace

// An optimised build reads lines through __getdelim, which the C library's getline is an inline
// wrapper of; any other reads through getline itself.
extern "C" ssize_t __getdelim(char** line, std::size_t* capacity, int delimiter, FILE* stream) {
  if (failsNow()) return -1;
  static const auto real = next<ssize_t (*)(char**, std::size_t*, int, FILE*)>("__getdelim");
  return real(line, capacity, delimiter, stream);
}

// Defined under its symbol's name only: the C library's header already defines getline inline.
extern "C" ssize_t probedGetline(char** line, std::size_t* capacity,
                                 FILE* stream) __asm__("getline");
extern "C" ssize_t probedGetline(char** line, std::size_t* capacity, FILE* stream) {
  if (failsNow()) return -1;
  static const auto real = next<ssize_t (*)(char**, std::size_t*, FILE*)>("getline");
  return real(line, capacity, stream);
}
