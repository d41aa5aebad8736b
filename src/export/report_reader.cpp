// The report reader. A report is a header line, blocks of at most 70 columns (Nseq row lines,
// then a consensus line when Nseq > 1) and a score line as the very last line. Rows may hold any
// byte but a line feed or a zero byte, blanks included, so the name column is found from the
// first block (the consensus line's indentation, or the first blank of a lone row) and every
// later block must repeat it byte for byte.

#include "export/report_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <streambuf>
#include <vector>

#include "report/report_format.h"

namespace zorvi::exporting {

namespace {

using report_format::kBlockColumns;
using report_format::kHeaderStart;
// The longest header line taken (zorvi's own is under 100 bytes), and the longest score line
// there can be: six labels and numbers of at most 24 characters each.
constexpr std::size_t kLongestHeader = 1 << 16;
constexpr std::size_t kLongestScoreLine = 256;
constexpr const char* kNotRegular =
    "not a regular file: a pipe, a device or a socket cannot hold a zorvi report";

// Hands out the lines of a stream without their line feeds, reading large chunks.
class LineSource {
 public:
  // Chunks of 1 MiB, or fewer bytes for an input known to be smaller.
  LineSource(std::istream& in, std::size_t sizeHint)
      : in_(in), buffer_(sizeHint > 0 && sizeHint < (1 << 20) ? sizeHint + 1 : 1 << 20) {}

  // Whether a chunk read so far held a zero byte (which no report holds).
  bool mayHoldZero() const { return zero_; }

  // Whether the last call to next() stopped at a line longer than it allowed.
  bool tooLong() const { return tooLong_; }

  // The next line; false when the stream holds no further byte, or when the line runs past
  // `longest` bytes (then tooLong(): the rest of that line is not read). `terminated` tells
  // whether a line feed ended it. The view stays valid until the next call.
  bool next(std::string_view& line, bool& terminated, std::size_t longest) {
    carry_.clear();
    for (;;) {
      const char* from = buffer_.data() + begin_;
      const void* feed = std::memchr(from, '\n', end_ - begin_);
      if (feed != nullptr) {
        const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(feed) - from);
        if (carry_.size() + length > longest) return cutOff();
        begin_ += length + 1;
        terminated = true;
        if (carry_.empty()) {
          line = std::string_view(from, length);
        } else {
          carry_.append(from, length);
          line = carry_;
        }
        return true;
      }
      if (carry_.size() + (end_ - begin_) > longest) return cutOff();
      carry_.append(from, end_ - begin_);
      begin_ = end_ = 0;
      in_.read(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
      end_ = static_cast<std::size_t>(in_.gcount());
      zero_ = zero_ || std::memchr(buffer_.data(), '\0', end_) != nullptr;
      if (end_ == 0) {
        if (carry_.empty()) return false;
        terminated = false;
        line = carry_;
        return true;
      }
    }
  }

 private:
  bool cutOff() {
    tooLong_ = true;
    carry_.clear();
    return false;
  }

  std::istream& in_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0, end_ = 0;
  std::string carry_;  // a line that runs over the end of a chunk
  bool zero_ = false, tooLong_ = false;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A number as printf's %g writes it (an optional sign, digits, a point, an exponent).
std::optional<std::string> takeNumber(std::string_view& text) {
  std::size_t n = 0;
  while (n < text.size() && std::strchr("0123456789+-.einfa", text[n]) != nullptr &&
         text[n] != '\0') {
    ++n;
  }
  if (n == 0) return std::nullopt;
  std::string number(text.substr(0, n));
  char* end = nullptr;
  std::strtod(number.c_str(), &end);
  if (end != number.c_str() + number.size()) return std::nullopt;
  text.remove_prefix(n);
  return number;
}

std::optional<std::string> takeInteger(std::string_view& text) {
  std::size_t n = (!text.empty() && text[0] == '-') ? 1 : 0;
  const std::size_t digits = n;
  while (n < text.size() && isDigit(text[n])) ++n;
  if (n == digits) return std::nullopt;
  std::string number(text.substr(0, n));
  text.remove_prefix(n);
  return number;
}

bool takeLiteral(std::string_view& text, std::string_view literal) {
  if (text.substr(0, literal.size()) != literal) return false;
  text.remove_prefix(literal.size());
  return true;
}

bool parseHeader(std::string_view line, ExportAlignment& a) {
  if (line.substr(0, kHeaderStart.size()) != kHeaderStart) return false;
  // The credit before ", Nseq=" is free text; the fields are the last ones on the line.
  const std::size_t at = line.rfind(report_format::kRowsField);
  if (at == std::string_view::npos || at < kHeaderStart.size()) return false;
  std::string_view rest = line.substr(at + report_format::kRowsField.size());
  std::size_t n = 0;
  while (n < rest.size() && isDigit(rest[n])) ++n;
  if (n == 0 || n > 18) return false;
  a.nseq = std::strtoull(std::string(rest.substr(0, n)).c_str(), nullptr, 10);
  rest.remove_prefix(n);
  if (a.nseq == 0 || !takeLiteral(rest, report_format::kLengthField)) return false;
  const auto avg = takeNumber(rest);
  if (!avg || !rest.empty()) return false;
  a.avgLen = *avg;
  a.headerLine = std::string(line);
  return true;
}

bool parseScoreLine(std::string_view line, ExportAlignment& a) {
  ScoreFields f;
  std::string_view t = line;
  auto number = [&t](std::string& into) {
    auto v = takeNumber(t);
    if (!v) return false;
    into = *v;
    return true;
  };
  namespace format = report_format;
  if (!takeLiteral(t, format::kLcsLabel)) return false;
  auto lcs = takeInteger(t);
  if (!lcs) return false;
  f.lcs = *lcs;
  if (!takeLiteral(t, format::kIdLabel) || !number(f.id) || !takeLiteral(t, "/") ||
      !number(f.idPercent) || !takeLiteral(t, format::kPercent) ||
      !takeLiteral(t, format::kSyLabel) || !number(f.sy) || !takeLiteral(t, "/") ||
      !number(f.syPercent) || !takeLiteral(t, format::kPercent) ||
      !takeLiteral(t, format::kSpLabel) || !number(f.sp) || !takeLiteral(t, format::kPwsLabel) ||
      !number(f.pws) || !takeLiteral(t, format::kNgLabel) || !number(f.ng) || !t.empty()) {
    return false;
  }
  a.scores = f;
  a.scoreLine = std::string(line);
  return true;
}

struct Failure {
  std::size_t line;
  std::string what;
};

// Builds the alignment from the block lines, one at a time, in file order.
class BlockParser {
 public:
  BlockParser(ExportAlignment& a, std::size_t sizeHint)
      : a_(a), perBlock_(a.nseq + (a.nseq > 1 ? 1 : 0)), sizeHint_(sizeHint) {}

  std::optional<Failure> add(std::size_t lineNo, std::string_view line) {
    if (block_ == 0) {
      first_.emplace_back(line);
      if (first_.size() == 1) firstLine_ = lineNo;
      blockBytes_ += line.size() + 1;
      if (first_.size() < perBlock_) return std::nullopt;
      auto failure = takeFirstBlock();
      first_.clear();
      return failure;
    }
    auto failure = take(lineNo, line);
    if (!failure && ++inBlock_ == perBlock_) {
      inBlock_ = 0;
      ++block_;
    }
    return failure;
  }

  // Moves the staged blocks into the rows. Blocks arrive row after row, 70 columns at a time;
  // copying several blocks' worth of each row at once writes every row in long runs instead of
  // visiting all rows (and their pages) once per 70 columns.
  void flush() {
    if (stagedWidths_.empty()) return;
    a_.rows.reserve(a_.width);
    const std::size_t from = a_.rows.width();
    for (std::size_t r = 0; r < a_.nseq; ++r) {
      char* to = a_.rows.at(r) + from;
      std::size_t blockStart = 0;
      for (const std::size_t w : stagedWidths_) {
        std::memcpy(to, staged_.data() + blockStart + r * w, w);
        to += w;
        blockStart += w * a_.nseq;
      }
    }
    a_.rows.setWidth(a_.width);
    staged_.clear();
    stagedWidths_.clear();
  }

  // The length of every further line of a block, once known (0 before): the first block's lines
  // all have its first line's length, a later block's lines at most the name column and 70
  // columns.
  std::size_t blockLineLength() const {
    if (block_ > 0) return column_ + kBlockColumns;
    return first_.empty() ? 0 : first_[0].size();
  }

  // Whether the next line would start a block (or be the score line).
  bool atBlockStart() const { return block_ == 0 ? first_.empty() : inBlock_ == 0; }

  // Checks at the score line that the last block is whole.
  std::optional<Failure> finish(std::size_t scoreLineNo) {
    const std::size_t seen = block_ == 0 ? first_.size() : inBlock_;
    if (seen != 0) {
      return Failure{scoreLineNo, "the last block is cut short: it has " + std::to_string(seen) +
                                      " of its " + std::to_string(perBlock_) + " lines"};
    }
    return std::nullopt;
  }

 private:
  std::optional<Failure> takeFirstBlock() {
    // The name column: the padded names plus one blank.
    if (a_.nseq > 1) {
      const std::string& marks = first_[a_.nseq];
      column_ = marks.find_first_not_of(' ');
      if (column_ == std::string::npos || column_ == 0) {
        return Failure{firstLine_ + a_.nseq, "expected a consensus line (blanks, then marks)"};
      }
    } else {
      column_ = first_[0].find(' ');
      if (column_ == std::string::npos) {
        return Failure{firstLine_, "expected a row line: a name, a blank and the residues"};
      }
      ++column_;
    }
    std::size_t longest = 0;
    for (std::size_t r = 0; r < a_.nseq; ++r) {
      const std::string& line = first_[r];
      if (line.size() <= column_ || line[column_ - 1] != ' ') {
        return Failure{firstLine_ + r, "the row line does not fit the name column of " +
                                           std::to_string(column_ - 1) + " bytes"};
      }
      longest = std::max(longest, std::min(line.find(' '), column_ - 1));
    }
    if (longest != column_ - 1) {
      return Failure{firstLine_ + a_.nseq,
                     "the consensus line's indentation does not match the names above it"};
    }
    a_.names.reserve(a_.nseq);
    padded_.reserve(a_.nseq * column_);
    for (std::size_t r = 0; r < a_.nseq; ++r) {
      const std::string& line = first_[r];
      padded_.append(line, 0, column_);
      a_.names.push_back(line.substr(0, line.find(' ')));
      if (line.find_first_not_of(' ', a_.names.back().size()) < column_) {
        return Failure{firstLine_ + r, "a blank inside the name column: a name cannot hold one"};
      }
    }
    // Every block but the last is a full one, so the input size tells the rows' final length.
    const std::size_t firstWidth = first_[0].size() - column_;
    std::size_t columns = 16 * kBlockColumns;
    if (sizeHint_ > 0 && firstWidth == kBlockColumns) {
      columns = (sizeHint_ / blockBytes_ + 1) * kBlockColumns;
    }
    // The size is only a hint (a sparse file, a file that is not a report after all): when
    // that much memory cannot be had, the rows grow as the blocks come instead.
    try {
      a_.rows.reset(a_.nseq, columns);
      a_.consensus.reserve(columns);
    } catch (const std::bad_alloc&) {
      columns = 16 * kBlockColumns;
      a_.rows.reset(a_.nseq, columns);
    }
    // Up to eight blocks staged, but never more than an eighth of the report's size: memory
    // stays near the report's own.
    const std::size_t blockCells = firstWidth * a_.nseq;
    stagedBlocks_ = std::clamp<std::size_t>(sizeHint_ / 8 / blockCells, 1, kMostStagedBlocks);
    staged_.reserve(stagedBlocks_ * blockCells);
    const std::size_t lineNo = firstLine_;
    for (inBlock_ = 0; inBlock_ < perBlock_; ++inBlock_) {
      if (auto failure = take(lineNo + inBlock_, first_[inBlock_])) return failure;
    }
    inBlock_ = 0;
    block_ = 1;
    return std::nullopt;
  }

  std::optional<Failure> take(std::size_t lineNo, std::string_view line) {
    if (inBlock_ == a_.nseq) return takeConsensus(lineNo, line);
    const std::size_t r = inBlock_;
    if (line.substr(0, column_) != std::string_view(padded_).substr(r * column_, column_)) {
      return Failure{lineNo, "the name column differs from the first block, where row " +
                                 std::to_string(r + 1) + " is \"" + a_.names[r] + "\""};
    }
    const std::string_view residues = line.substr(column_);
    if (r == 0) {
      if (block_ > 0 && width_ != kBlockColumns) {
        return Failure{lineNo, "a block follows one of fewer than 70 columns"};
      }
      if (residues.empty() || residues.size() > kBlockColumns) {
        return Failure{lineNo, "a block holds " + std::to_string(residues.size()) +
                                   " columns; it must hold 1 to 70"};
      }
      width_ = residues.size();
      stagedWidths_.push_back(width_);
    } else if (residues.size() != width_) {
      return Failure{lineNo, "rows of unequal length: " + std::to_string(residues.size()) +
                                 " columns here, " + std::to_string(width_) + " in row 1"};
    }
    staged_.append(residues);
    if (r + 1 == a_.nseq) {
      a_.width += width_;
      if (stagedWidths_.size() == stagedBlocks_) flush();
    }
    return std::nullopt;
  }

  std::optional<Failure> takeConsensus(std::size_t lineNo, std::string_view line) {
    const std::string_view marks = line.substr(std::min(column_, line.size()));
    if (line.size() < column_ || line.find_first_not_of(' ') != column_ || marks.size() != width_ ||
        marks.find_first_not_of(report_format::kMarks) != std::string_view::npos) {
      return Failure{lineNo, "expected the consensus line: " + std::to_string(column_) +
                                 " blanks, then " + std::to_string(width_) + " marks of *, : or ."};
    }
    a_.consensus.append(marks);
    return std::nullopt;
  }

  ExportAlignment& a_;
  const std::size_t perBlock_;
  const std::size_t sizeHint_;
  std::vector<std::string> first_;  // the lines of the first block, until it is whole
  std::size_t firstLine_ = 0;
  std::size_t blockBytes_ = 0;  // bytes of the first block
  std::string padded_;          // each row's name column, as the first block has it
  std::size_t column_ = 0;      // where the residues start
  std::size_t block_ = 0, inBlock_ = 0, width_ = 0;
  static constexpr std::size_t kMostStagedBlocks = 8;
  std::size_t stagedBlocks_ = 1;           // blocks staged before they go into the rows
  std::string staged_;                     // the rows of the blocks not yet in a_.rows
  std::vector<std::size_t> stagedWidths_;  // their widths, in order
};

ReadResult failed(std::size_t line, std::string what) {
  ReadResult r;
  r.line = line;
  r.error = std::move(what);
  return r;
}

}  // namespace

ReadResult readReport(std::istream& in, std::size_t sizeHint) {
  ReadResult result;
  ExportAlignment& a = result.alignment;
  LineSource source(in, sizeHint);
  std::string_view line;
  bool terminated = false;
  if (!source.next(line, terminated, kLongestHeader)) {
    if (source.tooLong()) {
      return failed(1, "not a zorvi report: the first line runs past " +
                           std::to_string(kLongestHeader) + " bytes");
    }
    return failed(1, "the file is empty, not a zorvi report");
  }
  if (std::memchr(line.data(), '\0', line.size()) != nullptr || !parseHeader(line, a)) {
    return failed(1, "not a zorvi report: expected the header \"" + std::string(kHeaderStart) +
                         "..., Nseq=N, AvgLen=X\"");
  }
  if (!terminated) return failed(1, "the file ends after the header line");

  // A line that could start a block could also be the score line, which is the last line; such a
  // line waits until the next one shows whether it was the last.
  BlockParser blocks(a, sizeHint);
  std::string pending;
  bool havePending = false;
  ExportAlignment scratch;
  std::size_t lineNo = 1;
  bool lastIsScore = false;  // whether the last line read was a score line
  // No line is longer than a block line or the score line can be; before the first block line
  // the names' width is open (a name may be of any length), and the file's size bounds it.
  auto longest = [&] {
    std::size_t known = blocks.blockLineLength();
    if (known == 0 && havePending) known = pending.size();
    return known == 0 ? std::numeric_limits<std::size_t>::max()
                      : std::max(known, kLongestScoreLine);
  };
  while (source.next(line, terminated, longest())) {
    ++lineNo;
    lastIsScore = line.substr(0, report_format::kLcsLabel.size()) == report_format::kLcsLabel &&
                  parseScoreLine(line, scratch);
    if (source.mayHoldZero() && std::memchr(line.data(), '\0', line.size()) != nullptr) {
      return failed(lineNo, "a zero byte: this is binary data, not a zorvi report");
    }
    if (!terminated) return failed(lineNo, "the last line has no line end: the file is cut short");
    if (havePending) {
      havePending = false;
      if (auto failure = blocks.add(lineNo - 1, pending)) {
        return failed(failure->line, failure->what);
      }
    }
    if (blocks.atBlockStart()) {
      pending.assign(line);
      havePending = true;
    } else if (auto failure = blocks.add(lineNo, line)) {
      // A score line inside a block says more plainly what is wrong: the block was cut.
      if (lastIsScore) {
        if (auto cut = blocks.finish(lineNo)) failure = cut;
      }
      return failed(failure->line, failure->what);
    }
  }
  if (source.tooLong()) {
    return failed(lineNo + 1, "a line of more than " + std::to_string(longest()) +
                                  " bytes: longer than any line of this report can be");
  }
  if (in.bad()) return failed(lineNo, "the file could not be read to its end");
  if (!havePending && lastIsScore) {
    return failed(lineNo, "the last block is cut short: the score line comes before its " +
                              std::to_string(a.nseq) + " rows");
  }
  if (!havePending || !parseScoreLine(pending, a)) {
    return failed(lineNo,
                  "the report ends without its score line \"LCS=..  ID=..  SY=..  "
                  "SP=..  PWS=..  NG=..\"");
  }
  if (auto failure = blocks.finish(lineNo)) return failed(failure->line, failure->what);
  blocks.flush();
  result.ok = true;
  return result;
}

namespace {

// Reads a file descriptor straight into the caller's buffer; it remembers a failed read, so that
// one is never taken for the end of the file.
class FdInStreamBuf : public std::streambuf {
 public:
  explicit FdInStreamBuf(int fd) : fd_(fd) {}
  int error() const { return error_; }

 protected:
  int_type underflow() override {
    const std::streamsize got = readSome(&one_, 1);
    if (got <= 0) return traits_type::eof();
    setg(&one_, &one_, &one_ + 1);
    return traits_type::to_int_type(one_);
  }

  std::streamsize xsgetn(char* s, std::streamsize n) override {
    std::streamsize done = 0;
    if (gptr() < egptr()) {
      *s = *gptr();
      gbump(1);
      done = 1;
    }
    while (done < n) {
      const std::streamsize got = readSome(s + done, n - done);
      if (got <= 0) break;
      done += got;
    }
    return done;
  }

 private:
  std::streamsize readSome(char* s, std::streamsize n) {
    if (error_ != 0) return -1;
    for (;;) {
      const ssize_t got = ::read(fd_, s, static_cast<std::size_t>(n));
      if (got >= 0) return got;
      if (errno != EINTR) {
        error_ = errno;
        return -1;
      }
    }
  }

  int fd_;
  int error_ = 0;
  char one_ = 0;
};

}  // namespace

ReadResult readReportFile(const std::string& path) {
  // Opened without blocking, so that a FIFO without a writer cannot stall the open; only a
  // regular file is read: a pipe, a device or a socket has no end to wait for.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat info {};
  if (fd < 0) {
    const int error = errno;
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
      return failed(0, kNotRegular);
    }
    return failed(0, "cannot open: " + std::string(std::strerror(error)));
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  const bool fstatOk = ::fstat(fd, &info) == 0;
  if (!fstatOk || !S_ISREG(info.st_mode)) {
    if (!fstatOk) return failed(0, "cannot open: " + std::string(std::strerror(errno)));
    return failed(0, S_ISDIR(info.st_mode) ? "is a directory" : kNotRegular);
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  FdInStreamBuf buffer(fd);
  std::istream in(&buffer);
  // The size sets how much room the rows get at once; a sparse file holds fewer bytes than its
  // size tells, so the blocks it occupies count when they are fewer.
  const auto size = static_cast<std::size_t>(std::max<off_t>(info.st_size, 0));
  const auto occupied = static_cast<std::size_t>(std::max<blkcnt_t>(info.st_blocks, 0)) * 512;
  ReadResult result = readReport(in, std::min(size, occupied));
  if (buffer.error() != 0) {
    return failed(0, "cannot be read to its end: " + std::string(std::strerror(buffer.error())));
  }
  return result;
}

}  // namespace zorvi::exporting
