// Any byte string as the input file: the counting pass and the two readers must never crash,
// hang or leak, and what they hand on must keep the rules of the input format.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "align/population.h"
#include "lcs/plcs.h"
#include "run/counting_pass.h"
#include "run/run_state.h"

namespace {

// One in-memory file for every input; its /proc name opens like a regular file.
const std::string& inputPath() {
  static const std::string path = [] {
    const int fd = ::memfd_create("zorvi-input", 0);
    if (fd < 0) __builtin_trap();
    return "/proc/self/fd/" + std::to_string(fd);
  }();
  return path;
}

void holdInputFile(const std::uint8_t* data, std::size_t size) {
  const int fd = std::stoi(inputPath().substr(14));
  if (::ftruncate(fd, 0) != 0) __builtin_trap();
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) __builtin_trap();
    done += static_cast<std::size_t>(n);
  }
}

void require(bool holds) {
  if (!holds) __builtin_trap();
}

bool gapFree(const std::string& residues) { return residues.find('-') == std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  holdInputFile(data, size);
  const std::optional<int> count = zorvi::countHeaders(inputPath());
  require(count.has_value());
  if (*count < 1) return 0;

  // The FASTA reader of the LCS stage.
  zorvi::resetState();
  zorvi::RunState& s = zorvi::state();
  s.file_seq = inputPath();
  s.TOTAL = *count;
  { zorvi::plcs engine; }
  require(!s.inputUnreadable);
  const std::size_t total = static_cast<std::size_t>(*count);
  require(s.seqnam.size() == total && s.sequences.size() == total && s.seqlen.size() == total);
  for (std::size_t i = 0; i < total; ++i) {
    require(s.seqnam[i].size() == s.seqnam[0].size());
    require(!s.seqnam[i].empty() && s.seqnam[i][0] == '>');  // every counted header is read
    require(static_cast<std::size_t>(s.seqlen[i]) == s.sequences[i].size());
    require(gapFree(s.sequences[i]));
  }

  // The single-sequence reader, for a file of one sequence.
  if (*count == 1) {
    zorvi::resetState();
    zorvi::RunState& one = zorvi::state();
    one.file_seq = inputPath();
    one.TOTAL = 1;
    { zorvi::Population row(0.0); }
    require(!one.inputUnreadable);
    require(one.seqnam.size() == 1 && !one.seqnam[0].empty() && one.seqnam[0][0] == '>');
    require(gapFree(one.aChromo[0]));
    require(one.max_MSA == static_cast<std::int64_t>(one.aChromo[0].size()));
  }
  zorvi::resetState();
  return 0;
}
