#include "run/console.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <utility>

namespace zorvi {

namespace {
std::FILE* sayStream = nullptr;  // null: standard output
std::string sayPrefix;
}  // namespace

void say(std::string_view text) {
  // The line goes out in one piece even when the stream has no buffer (as when memory ran out
  // before its first use): another rank's line cannot then come between text and line feed.
  std::FILE* const out = sayStream != nullptr ? sayStream : stdout;
  char line[1024];
  if (sayPrefix.size() + text.size() < sizeof(line)) {
    std::memcpy(line, sayPrefix.data(), sayPrefix.size());
    std::memcpy(line + sayPrefix.size(), text.data(), text.size());
    line[sayPrefix.size() + text.size()] = '\n';
    std::fwrite(line, 1, sayPrefix.size() + text.size() + 1, out);
  } else {
    std::fwrite(sayPrefix.data(), 1, sayPrefix.size(), out);
    std::fwrite(text.data(), 1, text.size(), out);
    std::fputc('\n', out);
  }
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
