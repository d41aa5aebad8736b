#pragma once
// Progress on standard error while it is a terminal: the stage and how far it is, the time
// since the start and the memory in use, rewritten in place a few times a second.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace zorvi::align_cli {

// The resident and the peak resident memory of this process, in bytes (0 when unknown).
std::size_t residentBytes();
std::size_t peakResidentBytes();

// "12.3 MB", "1.5 GB": a byte count for people.
std::string bytesText(std::size_t bytes);

class Progress {
 public:
  // Shows nothing unless `shown`; the clock starts here.
  explicit Progress(bool shown);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // The stage now running; `total` 0: the stage has no count. Any thread may call it.
  void stage(const char* name, int done, int total);
  // Stops the updates and clears the line, so that what follows starts on a clean line.
  void stop();
  // Seconds since the start.
  double seconds() const;

 private:
  void run();
  std::string line();

  const std::chrono::steady_clock::time_point start_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::string stage_ = "reading the input";
  int done_ = 0, total_ = 0;
  bool stopping_ = false;
  std::thread ticker_;
};

}  // namespace zorvi::align_cli
