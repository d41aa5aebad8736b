#include "align_cli/input_source.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zorvi::align_cli {

namespace {

// Big enough that the system calls cost little, small enough that its pages do not.
constexpr std::size_t kChunk = 1 << 17;

// Reads up to `size` bytes, waiting out interruptions; -1 on a read error.
ssize_t readSome(int fd, char* into, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd, into, size);
    if (got >= 0 || errno != EINTR) return got;
  }
}

// Fills `into` as far as the input goes; the count read, or -1 on a read error.
ssize_t readFull(int fd, char* into, std::size_t size) {
  std::size_t have = 0;
  while (have < size) {
    const ssize_t got = readSome(fd, into + have, size - have);
    if (got < 0) return -1;
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
  }
  return static_cast<ssize_t>(have);
}

bool writeAll(int fd, const char* from, std::size_t size) {
  while (size > 0) {
    const ssize_t put = ::write(fd, from, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    from += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

std::string temporaryFolder() {
  const char* const dir = std::getenv("TMPDIR");
  return dir != nullptr && *dir != '\0' ? std::string(dir) : std::string("/tmp");
}

// A file without a name in `folder`, open for reading and writing; -1 with errno set.
int unnamedFile(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  // A file system without unnamed files: make a named one and take its name away at once. The
  // signals that end a run wait until the name is gone, so none can leave the file behind.
  sigset_t ending, before;
  sigemptyset(&ending);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&ending, signal);
  ::sigprocmask(SIG_BLOCK, &ending, &before);
  std::string name = folder + "/zorvi-align-input-XXXXXX";
  const int named = ::mkostemp(name.data(), O_CLOEXEC);
  const int saved = errno;
  if (named >= 0) ::unlink(name.c_str());
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  errno = saved;
  return named;
}

}  // namespace

bool gzipMagic(const char* bytes, std::size_t size) {
  return size >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f &&
         static_cast<unsigned char>(bytes[1]) == 0x8b;
}

InputSource::~InputSource() {
  if (spoolFd_ >= 0) ::close(spoolFd_);
}

bool InputSource::fail(const std::string& what) {
  error_ = label_ + ": " + what;
  return false;
}

bool InputSource::open(const std::string& name) {
  const bool standardInput = name == "-";
  label_ = standardInput ? "standard input" : name;
  int fd = 0;
  if (!standardInput) {
    fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(std::string("cannot open: ") + std::strerror(errno));
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    const std::string why = S_ISDIR(info.st_mode)
                                ? "is a folder, not a file"
                                : std::string("cannot read: ") + std::strerror(errno);
    if (!standardInput) ::close(fd);
    return fail(why);
  }
  char peeked[2];
  const ssize_t got = readFull(fd, peeked, sizeof peeked);
  if (got < 0) {
    const std::string why = std::string("cannot read: ") + std::strerror(errno);
    if (!standardInput) ::close(fd);
    return fail(why);
  }
  const std::size_t peekedSize = static_cast<std::size_t>(got);
  // A plain regular file is read by name, as zorvi reads it: nothing copied.
  if (!standardInput && S_ISREG(info.st_mode) && !gzipMagic(peeked, peekedSize)) {
    ::close(fd);
    readerPath_ = name;
    return true;
  }
  const bool ok = spool(fd, peeked, peekedSize);
  if (!standardInput) ::close(fd);
  return ok;
}

bool InputSource::makeSpool() {
  const std::string folder = temporaryFolder();
  spoolFd_ = unnamedFile(folder);
  if (spoolFd_ < 0) {
    return fail("cannot make a temporary file in " + folder + ": " + std::strerror(errno));
  }
  readerPath_ = "/proc/self/fd/" + std::to_string(spoolFd_);
  return true;
}

bool InputSource::contents(std::string& bytes) {
  bytes.clear();
  const int fd = ::open(readerPath_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(std::string("cannot read: ") + std::strerror(errno));
  std::vector<char> chunk(kChunk);
  for (;;) {
    const ssize_t got = readSome(fd, chunk.data(), chunk.size());
    if (got < 0) {
      const std::string why = std::string("cannot read: ") + std::strerror(errno);
      ::close(fd);
      return fail(why);
    }
    if (got == 0) break;
    bytes.append(chunk.data(), static_cast<std::size_t>(got));
  }
  ::close(fd);
  return true;
}

bool InputSource::adopt(const std::string& label, const std::string& bytes) {
  label_ = label;
  if (!makeSpool()) return false;
  if (!writeAll(spoolFd_, bytes.data(), bytes.size())) {
    return fail("cannot hold the input in " + temporaryFolder() + ": " + std::strerror(errno));
  }
  return true;
}

bool InputSource::spool(int from, const char* peeked, std::size_t peekedSize) {
  if (!makeSpool()) return false;
  const std::string folder = temporaryFolder();
  const std::string noRoom = "cannot hold the input in " + folder + ": ";
  std::vector<char> in(kChunk), out;
  const bool compressed = gzipMagic(peeked, peekedSize);
  z_stream z{};
  if (compressed) {
    // 16 + 15: gzip wrapping, the largest window.
    if (inflateInit2(&z, 16 + 15) != Z_OK) return fail("not enough memory to decompress");
    out.resize(kChunk);
  }
  std::memcpy(in.data(), peeked, peekedSize);
  std::size_t pending = peekedSize;
  bool ended = true;  // for gzip: whether the last member ended (nothing begun counts as ended)
  bool any = false;
  for (;;) {
    const ssize_t got = readSome(from, in.data() + pending, in.size() - pending);
    if (got < 0) {
      const std::string why = std::string("cannot read: ") + std::strerror(errno);
      if (compressed) inflateEnd(&z);
      return fail(why);
    }
    const std::size_t size = pending + static_cast<std::size_t>(got);
    pending = 0;
    if (size == 0) break;
    if (!compressed) {
      if (!writeAll(spoolFd_, in.data(), size)) return fail(noRoom + std::strerror(errno));
      continue;
    }
    z.next_in = reinterpret_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(size);
    while (z.avail_in > 0) {
      if (ended && any) inflateReset(&z);  // a further member of a concatenated file
      any = true;
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = static_cast<uInt>(out.size());
      const int result = inflate(&z, Z_NO_FLUSH);
      if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
        const std::string why = result == Z_MEM_ERROR
                                    ? std::string("not enough memory to decompress")
                                    : std::string("gzip data are corrupt") +
                                          (z.msg != nullptr ? std::string(" (") + z.msg + ")" : "");
        inflateEnd(&z);
        return fail(why);
      }
      ended = result == Z_STREAM_END;
      const std::size_t produced = out.size() - z.avail_out;
      if (!writeAll(spoolFd_, out.data(), produced)) {
        inflateEnd(&z);
        return fail(noRoom + std::strerror(errno));
      }
      if (result == Z_BUF_ERROR && produced == 0) break;  // wants more input
    }
  }
  if (compressed) {
    // Data that stop inside a member: a failed or cut copy, never taken for the whole input.
    while (!ended) {
      z.next_in = nullptr;
      z.avail_in = 0;
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = static_cast<uInt>(out.size());
      const int result = inflate(&z, Z_FINISH);
      const std::size_t produced = out.size() - z.avail_out;
      if (produced > 0 && !writeAll(spoolFd_, out.data(), produced)) {
        inflateEnd(&z);
        return fail(noRoom + std::strerror(errno));
      }
      if (result == Z_STREAM_END) {
        ended = true;
      } else if (produced == 0) {
        break;
      }
    }
    inflateEnd(&z);
    if (!ended) return fail("gzip data end early (the file is cut short)");
  }
  return true;
}

}  // namespace zorvi::align_cli
