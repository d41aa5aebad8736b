/*
 * Writes the usage text and the run banner line by line through say(), both opening with the same
 * title and description.
 */
#include "run/usage.h"

#include "run/console.h"
#include "run/run_state.h"
#include "zorvi/version.h"

namespace zorvi {

namespace {
// Adjacent literals join at compile time, so ZORVI_VERSION must expand to a string literal.
constexpr const char* kTitle = "Zorvi_v." ZORVI_VERSION " (2026-12-22) Zorvi developers";
constexpr const char* kDescription =
    "Multiple sequence alignment on an LCS backbone, refined by gap-shift operators";
}  // namespace

void msg() {
  say("");
  say(kTitle);
  say(kDescription);
  say("");
  say("Usage");
  say("   mpiexec -ppn <n> -np <n> zorvi -in <inputFile> -g <n>");
  say("");
  say("   -ppn <n>         Maximum number of processes per node (NOT REQUIRED)");
  say("   -np <n>          Number of processes (REQUIRED)");
  say("   -in <inputFile>  File with sequences in FASTA format (REQUIRED)");
  // The default and limits are plain text, repeated for the second form below; change both
  // together.
  say("   -g <n>           Number of iterations (default=3, minimum=1, maximum=99, NOT REQUIRED)");
  say("");
  say("or");
  say("   zorvi -in <inputFile> -g <n>");
  say("");
  say("   -in <inputFile>  File with sequences in FASTA format (REQUIRED)");
  say("   -g <n>           Number of iterations (default=3, minimum=1, maximum=99, NOT REQUIRED)");
  say("");
}

void printBanner() {
  say("");
  say(kTitle);
  say(kDescription);
  say("");
  // Reads file_msa at the call, so the report name must be set before the banner is printed.
  say("output file --> " + state().file_msa);
}

}  // namespace zorvi
