#include "run/console.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdio>
#include <utility>

namespace zorvi {

namespace {
std::FILE* sayStream = nullptr;  // null: standard output
std::string sayPrefix;
}  // namespace

void say(std::string_view text) {
  std::FILE* const out = sayStream != nullptr ? sayStream : stdout;
  if (!sayPrefix.empty()) std::fwrite(sayPrefix.data(), 1, sayPrefix.size(), out);
  std::fwrite(text.data(), 1, text.size(), out);
  std::fputc('\n', out);
  std::fflush(out);
}

void sayOnStandardError(std::string prefix) {
  sayStream = stderr;
  sayPrefix = std::move(prefix);
}

void awaitOutputRead() {
  std::fflush(stdout);
  // Only a pipe holds written bytes for a reader; on a terminal the count would be typed input.
  struct stat info {};
  if (::fstat(1, &info) != 0 || !S_ISFIFO(info.st_mode)) return;
  const timespec pause{0, 1000000};  // 1 ms
  for (int waited = 0; waited < 1000; ++waited) {
    int unread = 0;
    if (::ioctl(1, FIONREAD, &unread) != 0 || unread == 0) return;
    ::nanosleep(&pause, nullptr);
  }
}

}  // namespace zorvi
