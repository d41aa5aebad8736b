#include "run/report_target.h"

#include <sys/stat.h>

#include "report/file_replace.h"
#include "run/console.h"
#include "run/run_state.h"
#include "run/usage.h"

namespace zorvi {

// Files are compared, not names: "./x.zorvi", a symbolic or a hard link all reach the input.
bool sameFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool reportWouldReplaceInput() {
  const RunState& s = state();
  if (!sameFile(s.file_seq, s.file_msa)) return false;
  if (s.my_id == 0) {
    msg();
    say("OUTPUT FILE WOULD REPLACE THE INPUT FILE: " + s.file_msa);
  }
  return true;
}

bool reportCannotBeCreated() {
  const RunState& s = state();
  if (s.my_id != 0 || canCreateFile(s.file_msa)) return false;
  say("ERROR CREATING OUTPUT FILE !!!" + s.file_msa);
  return true;
}

}  // namespace zorvi
