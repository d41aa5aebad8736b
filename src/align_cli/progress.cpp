/*
 * Keeps one status line on standard error fresh from a thread of its own, and measures time and
 * memory for it and for the closing summary. Stages only store their name and counts under the
 * mutex; the ticker thread picks them up at its next turn, so reporting a stage never waits for
 * the terminal.
 */
#include "align_cli/progress.h"

#include <sys/resource.h>

#include <cstdio>
#include <fstream>

namespace zorvi::align_cli {

namespace {

// A "Name:   123 kB" field of /proc/self/status, in bytes.
std::size_t statusField(const char* field) {
  // The field must include its colon, since whole words are compared; the rest of a line that does
  // not match is skipped.
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == field) {
      std::size_t kilobytes = 0;
      status >> kilobytes;
      return kilobytes * 1024;
    }
    status.ignore(1 << 20, '\n');
  }
  return 0;
}

constexpr auto kPeriod = std::chrono::milliseconds(250);

}  // namespace

std::size_t residentBytes() { return statusField("VmRSS:"); }
std::size_t peakResidentBytes() {
  // The kernel's own peak: /proc's VmHWM lags behind while threads still hold their counts.
  rusage usage{};
  if (::getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  // Linux gives ru_maxrss in kilobytes.
  return static_cast<std::size_t>(usage.ru_maxrss) * 1024;
}

std::string bytesText(std::size_t bytes) {
  char text[32];
  const double mb = static_cast<double>(bytes) / (1024.0 * 1024.0);
  // 1536 MB, for example, becomes "1.50 GB".
  if (mb < 1024) {
    std::snprintf(text, sizeof text, "%.1f MB", mb);
  } else {
    std::snprintf(text, sizeof text, "%.2f GB", mb / 1024.0);
  }
  return text;
}

Progress::Progress(bool shown) : start_(std::chrono::steady_clock::now()) {
  if (shown) ticker_ = std::thread([this] { run(); });
}

Progress::~Progress() { stop(); }

double Progress::seconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void Progress::stage(const char* name, int done, int total) {
  const std::lock_guard<std::mutex> lock(mutex_);
  stage_ = name;
  done_ = done;
  total_ = total;
}

std::string Progress::line() {
  std::string text = "\r\033[Kzorvi-align: ";
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    text += stage_;
    if (total_ > 0) {
      text += ' ' + std::to_string(done_) + '/' + std::to_string(total_);
    }
  }
  char tail[64];
  std::snprintf(tail, sizeof tail, "  %.1f s  ", seconds());
  return text + tail + bytesText(residentBytes());
}

void Progress::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    // line() locks the same mutex, which is not recursive, so it must be free here.
    lock.unlock();
    const std::string text = line();
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    lock.lock();
    // The predicate is checked under the lock before waiting, so a stop made during the write
    // above is not missed.
    wake_.wait_for(lock, kPeriod, [this] { return stopping_; });
  }
}

void Progress::stop() {
  // Makes repeated calls harmless, as well as calls when no ticker was started.
  if (!ticker_.joinable()) return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // Joined with the mutex released, as the ticker needs it to see stopping_; the line is cleared
  // only afterwards, when nothing can redraw it.
  ticker_.join();
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
}

}  // namespace zorvi::align_cli
