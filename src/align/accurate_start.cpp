// The accurate initial alignment of a rank: the backbone of this rank anchors the columns and
// the segments between its letters are aligned by profiles. Ranks other than 0 vary the settings
// (align/rank_variant.h) so that their candidates differ; rank 0 keeps the ones that measured
// best.

#include <algorithm>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "align/population.h"
#include "align/profile/anchored_alignment.h"
#include "align/rank_variant.h"
#include "run/run_state.h"

namespace zorvi {

Population::Population(Accurate how) {
  RunState& s = state();
  const std::size_t total = static_cast<std::size_t>(s.TOTAL);
  std::vector<std::string> sequences(s.seq.begin(),
                                     s.seq.begin() + static_cast<std::ptrdiff_t>(total));
  const Alphabet alphabet = detectAlphabet(sequences);
  profile::AccurateSettings settings =
      rankSettings(profile::defaultSettings(alphabet), alphabet, s.my_id);
  settings.threads = s.threads;
  if (s.progress) settings.progress = s.progress;
  const std::string backbone =
      s.lcs.substr(0, static_cast<std::size_t>(std::max<std::int64_t>(s.LLCS, 0)));
  s.rowsCompact = how.compact;
  s.compact = CompactRows();
  if (how.compact) {
    s.compact = profile::anchoredCompactAlignment(sequences, backbone, settings);
    sequences = std::vector<std::string>();
    s.aChromo.assign(total + 1, std::string());
    s.max_MSA = s.compact.width;
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
    return;
  }
  std::vector<std::string> rows = profile::anchoredAlignment(sequences, backbone, settings);
  // The rows move into the alignment; the sequences stay as they were read, and nothing after
  // the start reads them, so the rows are not copied a second time.
  sequences = std::vector<std::string>();
  s.aChromo.assign(total + 1, std::string());
  for (std::size_t i = 0; i < total; ++i) s.aChromo[i] = std::move(rows[i]);
  s.max_MSA = total > 0 ? static_cast<std::int64_t>(s.aChromo[0].size()) : 0;
#if defined(__GLIBC__)
  // The start's profiles, tables and column maps are freed by now, but the allocator keeps
  // their pages for the threads that used them; the rest of the run holds little beside the
  // rows, so the pages go back to the system.
  malloc_trim(0);
#endif
}

}  // namespace zorvi
