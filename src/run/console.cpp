#include "run/console.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdio>
#include <cstring>

namespace zorvi {

void say(std::string_view text) {
  // The line goes out in one piece even when standard output has no buffer (as when memory ran
  // out before its first use): another rank's line cannot then come between text and line feed.
  char line[1024];
  if (text.size() < sizeof(line)) {
    std::memcpy(line, text.data(), text.size());
    line[text.size()] = '\n';
    std::fwrite(line, 1, text.size() + 1, stdout);
  } else {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
  }
  std::fflush(stdout);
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
