// zorvi-align: one command from a FASTA file to an aligned file. A second driver beside zorvi's:
// it fills the run state as zorvi's driver does and runs the same stages, then writes the chosen
// alignment through the export writers instead of the report.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "align_cli/fasta_scan.h"
#include "align_cli/input_source.h"
#include "align_cli/options.h"
#include "align_cli/progress.h"
#include "align_cli/result_writer.h"
#include "report/file_replace.h"
#include "run/console.h"
#include "run/counting_pass.h"
#include "run/mpi_session.h"
#include "run/report_target.h"
#include "run/run_state.h"
#include "run/stages.h"
#include "zorvi/version.h"

namespace zorvi::align_cli {

namespace {

constexpr int kFailed = 1;
constexpr int kBadCommandLine = 2;

void complain(const std::string& what) {
  std::fprintf(stderr, "zorvi-align: %s\n", what.c_str());
  std::fflush(stderr);
}

int finish(int status) {
  finishSession();
  return status;
}

// Whether a file may be made under `path` before the work starts: a name that is free or holds
// a regular file must take a new file in its folder; a device or pipe is written into directly.
bool canWrite(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return !S_ISDIR(info.st_mode);
  return canCreateFile(path);
}

// Checks the files to be written against the input and each other, and that they can be made.
// The empty string when all is well, else the complaint.
std::string unfitTargets(const AlignOptions& o, const std::string& inputPath) {
  for (const std::string* target : {&o.output, &o.report}) {
    if (target->empty()) continue;
    if (sameFile(*target, inputPath)) return *target + ": would replace the input";
    if (!canWrite(*target))
      return *target + ": cannot be created (folder missing or not writable?)";
  }
  const auto spelled = [](const std::string& name) {
    return std::filesystem::absolute(name).lexically_normal();
  };
  if (!o.output.empty() && !o.report.empty() &&
      (spelled(o.output) == spelled(o.report) || sameFile(o.output, o.report))) {
    return o.output + ": given both as the output and as the report";
  }
  return std::string();
}

// Opens the input on every rank. A launcher gives standard input to rank 0 alone, so rank 0
// reads it and hands the bytes to the others; every rank then comes to the same answer.
bool openInput(InputSource& input, const std::string& name) {
  if (name != "-" || state().p <= 1) return input.open(name);
  std::string bytes;
  bool ok = true;
  if (state().my_id == 0) ok = input.open(name) && input.contents(bytes);
  if (!shareFromRankZero(ok, bytes)) return false;
  return state().my_id == 0 || input.adopt("standard input", bytes);
}

std::string summaryLine(const Progress& progress, unsigned seed, const std::string& output) {
  const RunState& s = state();
  char numbers[160];
  std::snprintf(numbers, sizeof numbers, "%d sequence%s, %lld columns, %.2f s, peak %s, seed %u",
                s.TOTAL, s.TOTAL == 1 ? "" : "s", static_cast<long long>(s.max_MSA),
                progress.seconds(), bytesText(peakResidentBytes()).c_str(), seed);
  return std::string(numbers) + ", written to " +
         (output.empty() ? std::string("standard output") : output);
}

int run(int argc, char** argv) {
  RunState& s = state();
  s.F5 = s.F4 = s.F3 = s.F2 = s.F1 = 0;

  const int started = startSession(&argc, &argv);
  if (started != 0) {
    complain("cannot start MPI");
    abortRun(kFailed);
    return kFailed;
  }
  s.p = sessionSize();
  s.my_id = sessionRank();
  s.threads = sessionThreads();  // every rank takes part, also when --threads decides
  const bool speaks = s.my_id == 0;

  const ParsedOptions parsed = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.ok) {
    if (speaks) {
      complain(parsed.error);
      std::fputs(usageText().c_str(), stderr);
    }
    return finish(kBadCommandLine);
  }
  const AlignOptions& o = parsed.options;
  if (o.help || o.version) {
    if (speaks) {
      std::fputs(o.help ? usageText().c_str() : "zorvi-align " ZORVI_VERSION "\n", stdout);
      std::fflush(stdout);
    }
    return finish(0);
  }
  // Standard output may carry the alignment: what the stages say goes to standard error.
  sayOnStandardError("zorvi-align: ");
  if (o.threads > 0) s.threads = o.threads;

  const bool terminal = ::isatty(STDERR_FILENO) == 1;
  Progress progress(speaks && terminal && !o.quiet);
  s.progress = [&progress](const char* stage, int done, int total) {
    progress.stage(stage, done, total);
  };

  InputSource input;
  if (!openInput(input, o.input)) {
    progress.stop();
    if (speaks) complain(input.error());
    return finish(kFailed);
  }
  s.file_seq = input.readerPath();
  s.file_msa = o.report;
  s.accurate = o.method == Method::kAccurate;

  // The counting pass decides, by zorvi's rules; the scan says where the input is at fault.
  const FastaScan scan = scanFasta(s.file_seq);
  const std::optional<int> count = countHeaders(s.file_seq);
  if (!count || *count < 1) {
    progress.stop();
    if (speaks) {
      std::string where = input.label();
      if (!count) {
        complain(where + ": cannot read");
      } else {
        if (scan.faultLine > 0) where.append(":").append(std::to_string(scan.faultLine));
        complain(where + ": " + (scan.fault.empty() ? "not FASTA" : scan.fault));
      }
    }
    return finish(kFailed);
  }
  s.TOTAL = *count;

  if (speaks) {
    const std::string unfit = unfitTargets(o, o.input == "-" ? std::string() : o.input);
    if (!unfit.empty()) {
      progress.stop();
      complain(unfit);
      abortRun(kFailed);
      return kFailed;
    }
  }

  // Seeded as zorvi seeds, draw for draw; a given seed stands in for the clock's second.
  const unsigned seed = o.seed ? *o.seed : static_cast<unsigned>(std::time(nullptr));
  std::srand(seed);

  ResultTarget target;
  target.output = o.output;
  target.format = outputFormat(o);
  target.report = o.report;
  target.title = o.input == "-" ? std::string("standard input")
                                : std::filesystem::path(o.input).filename().string();
  bool delivered = false;
  s.deliverResult = [&]() {
    progress.stop();
    std::string error;
    if (!writeResult(target, scan.headers, error)) {
      complain(error);
      return false;
    }
    delivered = true;
    return true;
  };

  StagesEnd end = StagesEnd::kFailed;
  try {
    end = runStages(o.generations);
  } catch (const std::bad_alloc&) {
    progress.stop();
    complain(input.label() + ": not enough memory for this input");
    abortRun(kFailed);
    return kFailed;
  }
  progress.stop();
  if (end == StagesEnd::kInputLost) {
    abortRun(kFailed);
    return kFailed;
  }
  if (end != StagesEnd::kDone) return finish(kFailed);
  if (delivered && terminal && !o.quiet) complain(summaryLine(progress, seed, o.output));
  return finish(0);
}

}  // namespace

}  // namespace zorvi::align_cli

int main(int argc, char** argv) {
  try {
    return zorvi::align_cli::run(argc, argv);
  } catch (const std::bad_alloc&) {
    zorvi::align_cli::complain("not enough memory for this input");
  } catch (const std::exception& e) {
    zorvi::align_cli::complain(e.what());
  } catch (...) {
    zorvi::align_cli::complain("unexpected failure");
  }
  return 1;
}
