// Bad inputs and faults, run through the real binary: each row asserts the exit status, what
// zorvi printed, and what is on disk afterwards (the input untouched, an old report intact, no
// temporary file left).

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fixtures.h"

namespace {

namespace fs = std::filesystem;
using zorvi::testing::kThree;
using zorvi::testing::kThreeReport;
using zorvi::testing::readFile;
using zorvi::testing::testScratchDirectory;
using zorvi::testing::writeFile;
using namespace std::string_literals;
using zorvi::testing::namesIn;

struct Ran {
  std::string out;
  int status = -1;
  double seconds = 0;
};

// Runs a shell script in `dir` with $Z naming zorvi and $M the launcher; standard error is
// dropped, standard input is empty. Every script limits its own runs with `timeout`.
Ran runScript(const std::string& dir, const std::string& script) {
  const std::string command = "cd '" + dir +
                              "' && export Z='" ZORVI_BINARY "' M='" ZORVI_MPIEXEC "' && (" +
                              script + ") </dev/null 2>/dev/null";
  const auto start = std::chrono::steady_clock::now();
  zorvi::testing::ShellResult shell = zorvi::testing::runShell(command);
  Ran ran;
  ran.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ran.out = std::move(shell.out);
  ran.status = shell.status;
  return ran;
}

// The usage text as zorvi prints it without arguments, and the banner built from its lines.
const std::string& usage() {
  static const std::string text = runScript("/", "timeout 60 $Z").out;
  return text;
}

std::string banner(const std::string& report) {
  // The banner repeats lines 2 and 3 of the usage text.
  const std::size_t second = usage().find('\n') + 1;
  const std::size_t fourth = usage().find('\n', usage().find('\n', second) + 1) + 1;
  std::string text = "\n";
  text.append(usage(), second, fourth - second);
  text += "\noutput file --> ";
  text += report;
  text += "\n";
  return text;
}

const std::string kFastaMessage = "SEQUENCES IN A FILE MUST BE IN FASTA FORMAT !!!\n\n";
const std::string kOldReport = "old report\n";

// Random DNA sequences under headers s0, s1, ..., the same for every seed.
std::string randomFamily(int count, int length, unsigned seed) {
  std::mt19937 random(seed);
  std::string text;
  for (int k = 0; k < count; ++k) {
    text += ">s" + std::to_string(k) + "\n";
    for (int i = 0; i < length; ++i) text += "ACGT"[random() % 4];
    text += "\n";
  }
  return text;
}

// What a row needs beyond an ordinary run.
enum class Needs { kNothing, kTmpfs, kMemoryLimit };

struct FaultCase {
  const char* name;
  std::function<void(const std::string& dir)> setUp;
  std::string script;
  int status;
  std::function<std::string()> out;  // the whole standard output
  std::function<void(const std::string& dir)> afterwards;
  Needs needs = Needs::kNothing;
  bool outIsPrefix = false;  // the launcher adds its own words after zorvi's
  friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
};

class FaultTable : public ::testing::TestWithParam<FaultCase> {
 protected:
  void SetUp() override { dir_ = testScratchDirectory("faults-"); }
  void TearDown() override {
    if (mounted_) ::umount2((dir_ + "/full").c_str(), MNT_DETACH);
    // Folders made unwritable for a row must be writable again to be removed.
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
      if (entry.is_directory() && !entry.is_symlink())
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
    }
    fs::remove_all(dir_);
  }
  std::string dir_;
  bool mounted_ = false;
};

// As root, the rows about permissions run zorvi as an ordinary user, for whom they hold.
std::string asOtherUser() {
  return ::geteuid() == 0 ? "setpriv --reuid=nobody --regid=nogroup --clear-groups " : "";
}

// A tmpfs of 256 KiB at dir/full holding the input and an old report, then filled up.
bool mountFullDisk(const std::string& dir) {
  const std::string full = dir + "/full";
  fs::create_directory(full);
  if (::mount("tmpfs", full.c_str(), "tmpfs", 0, "size=256k") != 0) return false;
  writeFile(full + "/in.fa", kThree);
  writeFile(full + "/in.zorvi", kOldReport);
  FILE* filler = std::fopen((full + "/filler").c_str(), "wb");
  const std::string block(4096, 'x');
  while (filler != nullptr && std::fwrite(block.data(), 1, block.size(), filler) == block.size() &&
         std::fflush(filler) == 0) {
  }
  if (filler != nullptr) std::fclose(filler);
  return true;
}

TEST_P(FaultTable, EndsWithTheRightStatusMessageAndFiles) {
  const FaultCase& c = GetParam();
  if (c.needs == Needs::kTmpfs) {
    mounted_ = mountFullDisk(dir_);
    if (!mounted_) GTEST_SKIP() << "no tmpfs can be mounted here";
  }
#ifdef ZORVI_SANITIZED
  if (c.needs == Needs::kMemoryLimit) {
    GTEST_SKIP() << "a sanitizer reserves far more address space than the row's limit allows";
  }
#endif
  c.setUp(dir_);
  const Ran ran = runScript(dir_, c.script);
  EXPECT_EQ(ran.status, c.status);
  if (c.outIsPrefix) {
    EXPECT_EQ(ran.out.substr(0, c.out().size()), c.out());
  } else {
    EXPECT_EQ(ran.out, c.out());
  }
  EXPECT_LT(ran.seconds, 30) << "the run should end promptly";
  c.afterwards(dir_);
}

// Checks shared by many rows.
std::function<void(const std::string&)> onlyInput(const std::string& name,
                                                  const std::string& content) {
  return [=](const std::string& dir) {
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{name});
    EXPECT_EQ(readFile(dir + "/" + name), content);
  };
}

std::function<void(const std::string&)> inputAndReport(const std::string& content,
                                                       const std::string& report) {
  return [=](const std::string& dir) {
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"in.fa", "in.zorvi"}));
    EXPECT_EQ(readFile(dir + "/in.fa"), content);
    EXPECT_EQ(readFile(dir + "/in.zorvi"), report);
  };
}

std::function<void(const std::string&)> writes(const std::string& name,
                                               const std::string& content) {
  return [=](const std::string& dir) { writeFile(dir + "/" + name, content); };
}

std::function<std::string()> usageAnd(const std::string& message) {
  return [=] { return usage() + message; };
}

std::function<std::string()> bannerAnd(const std::string& report, const std::string& message) {
  return [=] { return banner(report) + message; };
}

const std::string kBomCrlfBlank = "\xEF\xBB\xBF\r\n \t\r\n\n" + [] {
  std::string crlf;
  for (char ch : kThree) crlf += ch == '\n' ? "\r\n"s : std::string(1, ch);
  return crlf;
}();
const std::string kAligned = ">s1\nTATT-TAAA\n>s2\n-TATTATAA--\n>s3\nGATTAAAA\n";
const std::string kZeroByte = ">s1\nTATTTAAA\n>s2\nTATT\0ATAA\n>s3\nGATTAAAA\n"s;
// A file whose third sequence is one line of 60 MiB: more than a run under the rows' memory
// limits can hold, while the lines before it read fine.
std::string hugeLineInput() {
  return ">a\nACGT\n>b\nACGA\n>c\n" + std::string(60 << 20, 'A') + "\n>d\nACGT\n";
}

// zorvi run with the library that watches and fails its system calls preloaded (and the
// sanitizer's check that its own library comes first relaxed for it).
std::string withIoProbe(const std::string& environment) {
  return "env " + environment +
         " LD_PRELOAD='" ZORVI_IO_PROBE_LIBRARY "' ASAN_OPTIONS=verify_asan_link_order=0 $Z";
}

// A run ended by `signal` the moment its report is written to the temporary file: the signal
// ends it with the status the shell shows for it, the temporary file is gone and the old report
// is kept. The signals are reset to their defaults first, whatever this test was started with.
FaultCase endedBySignal(const char* name, int signal) {
  return FaultCase{name,
                   [](const std::string& d) {
                     writeFile(d + "/in.fa", kThree);
                     writeFile(d + "/in.zorvi", kOldReport);
                   },
                   "timeout 60 env --default-signal=INT,TERM,HUP " +
                       withIoProbe("ZORVI_IO_PROBE_SIGNAL=" + std::to_string(signal)) +
                       " -in in.fa -g 1",
                   128 + signal,
                   bannerAnd("in.zorvi", ""),
                   inputAndReport(kThree, kOldReport)};
}

// A run whose `line`-th line read fails with `error`: status 255, the message, the old report
// kept and nothing else left.
FaultCase readFails(const char* name, const std::string& input, int line, int error,
                    std::function<std::string()> out) {
  return FaultCase{name,
                   [=](const std::string& d) {
                     writeFile(d + "/in.fa", input);
                     writeFile(d + "/in.zorvi", kOldReport);
                   },
                   "timeout 60 " +
                       withIoProbe("ZORVI_IO_PROBE_FAIL_LINE=" + std::to_string(line) +
                                   " ZORVI_IO_PROBE_ERRNO=" + std::to_string(error)) +
                       " -in in.fa -g 1",
                   255,
                   std::move(out),
                   inputAndReport(input, kOldReport)};
}

// Long enough for the launcher to start every rank and for the kill to land mid-run.
const std::string kSlow = randomFamily(12, 8000, 2);
const std::string kLarge = randomFamily(3, 2000, 3);
// Busy for seconds under four ranks after the banner is out.
const std::string kBusy = randomFamily(100, 10000, 4);

INSTANTIATE_TEST_SUITE_P(
    Rows, FaultTable,
    ::testing::Values(
        // What may stand before the first header, and what may not.
        FaultCase{"ByteOrderMarkAndBlankLinesFirst", writes("in.fa", kBomCrlfBlank),
                  "timeout 60 $Z -in in.fa -g 1", 0, bannerAnd("in.zorvi", "\n"),
                  inputAndReport(kBomCrlfBlank, kThreeReport)},
        FaultCase{"ResidueLineBeforeTheFirstHeader", writes("in.fa", "TATT\n" + kThree),
                  "timeout 60 $Z -in in.fa", 255, usageAnd(kFastaMessage),
                  onlyInput("in.fa", "TATT\n" + kThree)},
        FaultCase{"BinaryJunkBeforeTheFirstHeader",
                  writes("in.fa",
                         "\x7f"
                         "ELF\x02\x01\n" +
                             kThree),
                  "timeout 60 $M -n 3 $Z -in in.fa", 255, usageAnd(kFastaMessage),
                  onlyInput("in.fa",
                            "\x7f"
                            "ELF\x02\x01\n" +
                                kThree)},
        FaultCase{"ZeroByte", writes("in.fa", kZeroByte), "timeout 60 $Z -in in.fa", 255,
                  usageAnd(kFastaMessage), onlyInput("in.fa", kZeroByte)},
        FaultCase{"EmptyFile", writes("in.fa", ""), "timeout 60 $Z -in in.fa", 255,
                  usageAnd(kFastaMessage), onlyInput("in.fa", "")},
        // An aligned input reads as its sequences without the gaps.
        FaultCase{"AlignedInput", writes("in.fa", kAligned), "timeout 60 $Z -in in.fa -g 1", 0,
                  bannerAnd("in.zorvi", "\n"), inputAndReport(kAligned, kThreeReport)},
        FaultCase{"HeaderOnly", writes("in.fa", ">only one\n"), "timeout 60 $M -n 2 $Z -in in.fa",
                  0, bannerAnd("in.zorvi", "\n"),
                  inputAndReport(">only one\n",
                                 "Zorvi_v.1.0 by Zorvi developers, Nseq=1, AvgLen=0\n"
                                 "LCS=0  ID=0/0%  SY=0/0%  SP=0  PWS=0  NG=0\n")},
        // Inputs that are not regular files count as files that cannot be opened.
        FaultCase{
            "FifoInput", [](const std::string& d) { ::mkfifo((d + "/in.fa").c_str(), 0600); },
            "timeout 20 $Z -in in.fa", 255, usageAnd("ERROR OPENING FILE: in.fa\n"),
            [](const std::string& d) { EXPECT_EQ(namesIn(d), std::vector<std::string>{"in.fa"}); }},
        FaultCase{"DevNullInput", [](const std::string&) {}, "timeout 20 $Z -in /dev/null", 255,
                  usageAnd("ERROR OPENING FILE: /dev/null\n"),
                  [](const std::string& d) { EXPECT_TRUE(namesIn(d).empty()); }},
        FaultCase{
            "DirectoryInput", [](const std::string& d) { fs::create_directory(d + "/in.fa"); },
            "timeout 20 $M -n 2 $Z -in in.fa", 255, usageAnd("ERROR OPENING FILE: in.fa\n"),
            [](const std::string& d) { EXPECT_EQ(namesIn(d), std::vector<std::string>{"in.fa"}); }},
        FaultCase{
            "UnreadableFileForAnOrdinaryUser",
            [](const std::string& d) {
              writeFile(d + "/in.fa", kThree);
              fs::permissions(d + "/in.fa", fs::perms::none);
            },
            "timeout 20 " + asOtherUser() + "$Z -in in.fa", 255,
            usageAnd("ERROR OPENING FILE: in.fa\n"),
            [](const std::string& d) { EXPECT_EQ(namesIn(d), std::vector<std::string>{"in.fa"}); }},
        // The report never replaces the input, whatever name reaches it.
        FaultCase{"ReportNameIsTheInput", writes("x.zorvi", kThree),
                  "timeout 60 $M -n 3 $Z -in x.zorvi", 255,
                  usageAnd("OUTPUT FILE WOULD REPLACE THE INPUT FILE: x.zorvi\n"),
                  onlyInput("x.zorvi", kThree)},
        FaultCase{"ReportNameLinksToTheInput",
                  [](const std::string& d) {
                    writeFile(d + "/in.fa", kThree);
                    fs::create_symlink("in.fa", d + "/in.zorvi");
                  },
                  "timeout 60 $Z -in in.fa", 255,
                  usageAnd("OUTPUT FILE WOULD REPLACE THE INPUT FILE: in.zorvi\n"),
                  [](const std::string& d) {
                    EXPECT_TRUE(fs::is_symlink(d + "/in.zorvi"));
                    EXPECT_EQ(readFile(d + "/in.fa"), kThree);
                  }},
        FaultCase{"ReportNameIsAHardLinkToTheInput",
                  [](const std::string& d) {
                    writeFile(d + "/in.fa", kThree);
                    fs::create_hard_link(d + "/in.fa", d + "/in.zorvi");
                  },
                  "timeout 60 $Z -in in.fa", 255,
                  usageAnd("OUTPUT FILE WOULD REPLACE THE INPUT FILE: in.zorvi\n"),
                  inputAndReport(kThree, kThree)},
        // A link at the report name is replaced; the file it pointed to is not written.
        FaultCase{
            "SymbolicLinkAtTheReportName",
            [](const std::string& d) {
              writeFile(d + "/in.fa", kThree);
              writeFile(d + "/victim", kOldReport);
              fs::create_symlink("victim", d + "/in.zorvi");
            },
            "timeout 60 $Z -in in.fa -g 1", 0, bannerAnd("in.zorvi", "\n"),
            [](const std::string& d) {
              EXPECT_FALSE(fs::is_symlink(d + "/in.zorvi"));
              EXPECT_EQ(readFile(d + "/in.zorvi"), kThreeReport);
              EXPECT_EQ(readFile(d + "/victim"), kOldReport);
              EXPECT_EQ(namesIn(d), (std::vector<std::string>{"in.fa", "in.zorvi", "victim"}));
            }},
        // A report that cannot be made is known before the work starts.
        FaultCase{"FolderAtTheReportName",
                  [](const std::string& d) {
                    writeFile(d + "/in.fa", kSlow);
                    fs::create_directory(d + "/in.zorvi");
                  },
                  "timeout 60 $M -n 4 $Z -in in.fa -g 99", 255,
                  bannerAnd("in.zorvi", "ERROR CREATING OUTPUT FILE !!!in.zorvi\n"),
                  [](const std::string& d) {
                    EXPECT_TRUE(fs::is_directory(d + "/in.zorvi"));
                    EXPECT_TRUE(fs::is_empty(d + "/in.zorvi"));
                    EXPECT_EQ(namesIn(d), (std::vector<std::string>{"in.fa", "in.zorvi"}));
                  }},
        // Found before the sequences are even read: the input's refusal by the LCS table limit
        // would come later.
        FaultCase{"FolderAtTheReportNameOfAnInputTooLarge",
                  [](const std::string& d) {
                    const std::string letters(190000, 'A');
                    writeFile(d + "/in.fa", ">a\n" + letters + "\n>b\n" + letters + "\n");
                    fs::create_directory(d + "/in.zorvi");
                  },
                  "timeout 60 $M -n 2 $Z -in in.fa", 255,
                  bannerAnd("in.zorvi", "ERROR CREATING OUTPUT FILE !!!in.zorvi\n"),
                  [](const std::string& d) {
                    EXPECT_TRUE(fs::is_empty(d + "/in.zorvi"));
                    EXPECT_EQ(namesIn(d), (std::vector<std::string>{"in.fa", "in.zorvi"}));
                  }},
        FaultCase{"UnwritableFolderForAnOrdinaryUser",
                  [](const std::string& d) {
                    fs::create_directory(d + "/ro");
                    writeFile(d + "/ro/in.fa", kThree);
                    writeFile(d + "/ro/in.zorvi", kOldReport);
                    fs::permissions(d + "/ro", fs::perms::owner_read | fs::perms::owner_exec |
                                                   fs::perms::group_read | fs::perms::group_exec |
                                                   fs::perms::others_read | fs::perms::others_exec);
                  },
                  "timeout 60 " + asOtherUser() + "$Z -in ro/in.fa", 255,
                  bannerAnd("ro/in.zorvi", "ERROR CREATING OUTPUT FILE !!!ro/in.zorvi\n"),
                  [](const std::string& d) {
                    EXPECT_EQ(namesIn(d + "/ro"), (std::vector<std::string>{"in.fa", "in.zorvi"}));
                    EXPECT_EQ(readFile(d + "/ro/in.zorvi"), kOldReport);
                  }},
        // A write that fails part way leaves the old report whole and no temporary file.
        // The limit leaves room for the MPI start-up's own files (some MiB of shared memory),
        // not for a report of 20 MB.
        FaultCase{"FileSizeLimit",
                  [](const std::string& d) {
                    writeFile(d + "/in.fa", ">long\n" + std::string(20 << 20, 'A') + "\n");
                    writeFile(d + "/in.zorvi", kOldReport);
                  },
                  "ulimit -f 16384 && timeout 60 $Z -in in.fa", 255,
                  bannerAnd("in.zorvi", "ERROR WRITING OUTPUT FILE !!!in.zorvi\n"),
                  [](const std::string& d) {
                    EXPECT_EQ(namesIn(d), (std::vector<std::string>{"in.fa", "in.zorvi"}));
                    EXPECT_EQ(readFile(d + "/in.zorvi"), kOldReport);
                  }},
        FaultCase{"DiskFull", [](const std::string&) {}, "timeout 60 $Z -in full/in.fa -g 1", 255,
                  bannerAnd("full/in.zorvi", "ERROR WRITING OUTPUT FILE !!!full/in.zorvi\n"),
                  [](const std::string& d) {
                    EXPECT_EQ(namesIn(d + "/full"),
                              (std::vector<std::string>{"filler", "in.fa", "in.zorvi"}));
                    EXPECT_EQ(readFile(d + "/full/in.fa"), kThree);
                    EXPECT_EQ(readFile(d + "/full/in.zorvi"), kOldReport);
                  },
                  Needs::kTmpfs},
        // Memory that runs out while the input is counted or read ends the run with a message,
        // never with a shortened input taken for the whole one.
        FaultCase{"MemoryRunsOutInTheCountingPass",
                  [](const std::string& d) {
                    writeFile(d + "/in.fa", hugeLineInput());
                    writeFile(d + "/in.zorvi", kOldReport);
                  },
                  "ulimit -v 40000 && timeout 60 $Z -in in.fa -g 1", 255,
                  [] { return std::string("NOT ENOUGH MEMORY FOR THIS INPUT !!!\n"); },
                  [](const std::string& d) { inputAndReport(hugeLineInput(), kOldReport)(d); },
                  Needs::kMemoryLimit},
        // Every rank counts and may say so; the launcher adds its own words.
        FaultCase{"MemoryRunsOutInTheCountingPassUnderTwoRanks",
                  [](const std::string& d) {
                    writeFile(d + "/in.fa", hugeLineInput());
                    writeFile(d + "/in.zorvi", kOldReport);
                  },
                  "ulimit -v 150000 && timeout 60 $M -n 2 $Z -in in.fa -g 1", 255,
                  [] { return std::string("NOT ENOUGH MEMORY FOR THIS INPUT !!!\n"); },
                  [](const std::string& d) { inputAndReport(hugeLineInput(), kOldReport)(d); },
                  Needs::kMemoryLimit, true},
        // The counting pass needs one line at a time; the reader holds the whole sequence.
        FaultCase{"MemoryRunsOutInTheReader",
                  [](const std::string& d) {
                    std::string text = ">one\n";
                    for (int k = 0; k < 60; ++k) text += std::string(1 << 20, 'A') + "\n";
                    writeFile(d + "/in.fa", text);
                    writeFile(d + "/in.zorvi", kOldReport);
                  },
                  "ulimit -v 40000 && timeout 60 $Z -in in.fa -g 1", 255,
                  bannerAnd("in.zorvi", "NOT ENOUGH MEMORY FOR THIS INPUT !!!\n"),
                  [](const std::string& d) {
                    EXPECT_EQ(namesIn(d), (std::vector<std::string>{"in.fa", "in.zorvi"}));
                    EXPECT_EQ(readFile(d + "/in.zorvi"), kOldReport);
                  },
                  Needs::kMemoryLimit},
        // A read that fails is no end of the file, whichever pass meets it: the counting pass
        // (line 2), the reader of several sequences (line 9: the count took 7 calls) or of one
        // (line 6). A line buffer that cannot grow is memory running out.
        readFails("ReadFailsInTheCountingPass", kThree, 2, EIO,
                  usageAnd("ERROR OPENING FILE: in.fa\n")),
        readFails("ReadFailsInTheReader", kThree, 9, EIO,
                  bannerAnd("in.zorvi", "ERROR OPENING FILE: in.fa\n")),
        readFails("ReadFailsInTheSingleSequenceReader", ">one\nACGT\nACGT\n", 6, EIO,
                  bannerAnd("in.zorvi", "ERROR OPENING FILE: in.fa\n")),
        readFails("LineBufferCannotGrowInTheCountingPass", kThree, 2, ENOMEM,
                  [] { return std::string("NOT ENOUGH MEMORY FOR THIS INPUT !!!\n"); }),
        readFails("LineBufferCannotGrowInTheReader", kThree, 9, ENOMEM,
                  bannerAnd("in.zorvi", "NOT ENOUGH MEMORY FOR THIS INPUT !!!\n")),
        // A run ended from outside while it writes its report leaves no temporary file.
        endedBySignal("InterruptWhileTheReportIsWritten", SIGINT),
        endedBySignal("TerminationWhileTheReportIsWritten", SIGTERM),
        endedBySignal("HangUpWhileTheReportIsWritten", SIGHUP),
        // The same from outside: an interrupt sent by another process while the report waits
        // in the temporary file (a run in the background starts with interrupts ignored, so
        // they are reset for it).
        FaultCase{"InterruptFromOutsideWhileTheReportIsWritten",
                  [](const std::string& d) {
                    writeFile(d + "/in.fa", kThree);
                    writeFile(d + "/in.zorvi", kOldReport);
                  },
                  "env --default-signal=INT,TERM,HUP " + withIoProbe("ZORVI_IO_PROBE_PAUSE=20") +
                      " -in in.fa -g 1 & z=$!; i=0; "
                      "while [ $i -lt 400 ] && ! ls -A | grep -q '[.]tmp$'; do sleep 0.05; "
                      "i=$((i+1)); done; "
                      "kill -INT $z; wait $z",
                  128 + SIGINT, bannerAnd("in.zorvi", ""), inputAndReport(kThree, kOldReport)},
        // ... and a signal the run was told to ignore is ignored then too.
        FaultCase{"IgnoredHangUpWhileTheReportIsWritten", writes("in.fa", kThree),
                  "timeout 60 env --ignore-signal=HUP " +
                      withIoProbe("ZORVI_IO_PROBE_SIGNAL=" + std::to_string(SIGHUP)) +
                      " -in in.fa -g 1",
                  0, bannerAnd("in.zorvi", "\n"), inputAndReport(kThree, kThreeReport)},
        // The report's content is on the disk before its name is: the temporary file is synced,
        // then renamed over the name, then the folder is synced.
        FaultCase{
            "ReportSyncedBeforeItIsRenamed", writes("in.fa", kThree),
            "timeout 60 " + withIoProbe("ZORVI_IO_PROBE=sync.log") + " -in in.fa -g 1", 0,
            bannerAnd("in.zorvi", "\n"),
            [](const std::string& d) {
              EXPECT_EQ(namesIn(d), (std::vector<std::string>{"in.fa", "in.zorvi", "sync.log"}));
              EXPECT_EQ(readFile(d + "/in.zorvi"), kThreeReport);
              const std::string log = readFile(d + "/sync.log");
              std::vector<std::string> lines;
              for (std::size_t at = 0; at < log.size();) {
                const std::size_t end = log.find('\n', at);
                lines.push_back(log.substr(at, end - at));
                at = end + 1;
              }
              ASSERT_EQ(lines.size(), 3u) << log;
              const std::string folder = fs::canonical(d).string();
              const std::string synced = lines[0].substr(lines[0].rfind('/') + 1);
              EXPECT_EQ(lines[0], "fsync " + folder + "/" + synced);
              EXPECT_TRUE(synced.starts_with(".in.zorvi.") && synced.ends_with(".tmp")) << log;
              EXPECT_EQ(lines[1], "rename ./" + synced + " in.zorvi");
              EXPECT_EQ(lines[2], "fsync " + folder);
            }},
        // Long names: a report name longer than a file name may be is refused before the work
        // starts; one just within the limit is written.
        FaultCase{"ReportNameTooLongForTheFolder", writes(std::string(250, 'n'), kSlow),
                  "timeout 60 $Z -in " + std::string(250, 'n') + " -g 99", 255,
                  bannerAnd(std::string(250, 'n') + ".zorvi",
                            "ERROR CREATING OUTPUT FILE !!!" + std::string(250, 'n') + ".zorvi\n"),
                  onlyInput(std::string(250, 'n'), kSlow)},
        FaultCase{
            "ReportNameOfTheLongestFileName", writes(std::string(249, 'n') + ".fa", kThree),
            "timeout 60 $Z -in " + std::string(249, 'n') + ".fa -g 1", 0,
            bannerAnd(std::string(249, 'n') + ".zorvi", "\n"),
            [](const std::string& d) {
              const std::string name = std::string(249, 'n');
              EXPECT_EQ(namesIn(d), (std::vector<std::string>{name + ".fa", name + ".zorvi"}));
              EXPECT_EQ(readFile(d + "/" + name + ".zorvi"), kThreeReport);
            }},
        // A link to a folder at the report name is a link, not a folder: it is replaced.
        FaultCase{"SymbolicLinkToAFolderAtTheReportName",
                  [](const std::string& d) {
                    writeFile(d + "/in.fa", kThree);
                    fs::create_directory(d + "/dest");
                    fs::create_directory_symlink("dest", d + "/in.zorvi");
                  },
                  "timeout 60 $Z -in in.fa -g 1", 0, bannerAnd("in.zorvi", "\n"),
                  [](const std::string& d) {
                    EXPECT_FALSE(fs::is_symlink(d + "/in.zorvi"));
                    EXPECT_EQ(readFile(d + "/in.zorvi"), kThreeReport);
                    EXPECT_TRUE(fs::is_empty(d + "/dest"));
                    EXPECT_EQ(namesIn(d), (std::vector<std::string>{"dest", "in.fa", "in.zorvi"}));
                  }},
        // Sizes: many sequences, one very long line.
        FaultCase{"TwoHundredThousandTinySequences",
                  [](const std::string& d) { writeFile(d + "/in.fa", randomFamily(200000, 3, 1)); },
                  "timeout 120 $Z -in in.fa -g 1", 0, bannerAnd("in.zorvi", "\n"),
                  [](const std::string& d) {
                    EXPECT_EQ(namesIn(d), (std::vector<std::string>{"in.fa", "in.zorvi"}));
                    const std::string report = readFile(d + "/in.zorvi");
                    EXPECT_EQ(report.substr(0, report.find('\n')),
                              "Zorvi_v.1.0 by Zorvi developers, Nseq=200000, AvgLen=3");
                    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 200000 + 3);
                  }},
        FaultCase{"FiftyMegabyteLine",
                  [](const std::string& d) {
                    writeFile(d + "/in.fa", ">long\n" + std::string(50 << 20, 'a') + "\n");
                  },
                  "timeout 120 $Z -in in.fa", 0, bannerAnd("in.zorvi", "\n"),
                  [](const std::string& d) {
                    EXPECT_EQ(namesIn(d), (std::vector<std::string>{"in.fa", "in.zorvi"}));
                    const std::string report = readFile(d + "/in.zorvi");
                    EXPECT_EQ(report.substr(0, report.find('\n')),
                              "Zorvi_v.1.0 by Zorvi developers, Nseq=1, AvgLen=5.24288e+07");
                    EXPECT_EQ(report.substr(report.find('\n') + 1, 77),
                              ">long " + std::string(70, 'A') + "\n");
                    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'),
                              1 + ((50 << 20) + 69) / 70 + 1);
                    // Counts beyond 2^24 columns are exact before they become single precision.
                    const std::size_t last = report.rfind('\n', report.size() - 2) + 1;
                    EXPECT_EQ(report.substr(last),
                              "LCS=0  ID=5.24288e+07/100%  SY=5.24288e+07/100%  SP=0  "
                              "PWS=5.24288e+07  NG=0\n");
                  }},
        // A rank killed mid-run ends the whole run at once, with no report: the launcher fails
        // the run (the script's status is 0 when it did, neither succeeding nor timing out).
        // The kill must land mid-run whatever the machine's load: once all four ranks are up
        // and the banner is out, the ranks are stopped, and only while they are stopped with
        // nothing on disk but the input and the output (no report, no temporary file) is one
        // of them killed; the launcher then kills the stopped others. The input keeps the run
        // busy for seconds after the banner, so the stop comes long before the report.
        FaultCase{"RankKilledUnderFourRanks", writes("in.fa", kBusy),
                  "timeout 60 $M -n 4 $Z -in in.fa -g 99 >o & m=$!; "
                  "ranks() { for e in $(pgrep -P $m); do for p in $(pgrep -P $e); do "
                  "pgrep -P $p; done; done; }; r=; "
                  "for i in $(seq 400); do r=$(ranks); "
                  "if [ $(echo $r | wc -w) -eq 4 ] && grep -q 'output file -->' o; "
                  "then kill -STOP $r; [ \"$(ls -A | tr '\\n' ' ')\" = 'in.fa o ' ] && break; "
                  "kill -CONT $r; fi; "
                  "r=; sleep 0.05; done; "
                  "for v in $r; do :; done; [ -n \"$r\" ] && kill -9 $v; wait $m; s=$?; "
                  "cat o; rm -f o; [ -n \"$r\" ] && [ $s -ne 0 ] && [ $s -ne 124 ]",
                  0, bannerAnd("in.zorvi", ""), onlyInput("in.fa", kBusy), Needs::kNothing, true},
        // Two runs writing one report at once, from two inputs and from one: it is one whole
        // report or the other.
        FaultCase{
            "TwoRunsWritingOneReportAtOnce",
            [](const std::string& d) {
              writeFile(d + "/x.fa", kThree);
              writeFile(d + "/x.b", kLarge);
            },
            "timeout 60 $Z -in x.b -g 1 >/dev/null && mv x.zorvi b.want && "
            "timeout 60 $Z -in x.fa -g 1 >/dev/null && mv x.zorvi fa.want && "
            "for i in 1 2 3; do "
            "timeout 60 $Z -in x.b -g 1 >/dev/null & b=$!; timeout 60 $Z -in x.fa -g 1 >/dev/null; "
            "f=$?; wait $b; [ $? -eq 0 ] && [ $f -eq 0 ] || exit 1; "
            "cmp -s x.zorvi b.want || cmp -s x.zorvi fa.want || exit 2; done; "
            "timeout 60 $Z -in x.fa -g 1 >/dev/null & a=$!; timeout 60 $Z -in x.fa -g 1 "
            ">/dev/null; "
            "f=$?; wait $a; [ $? -eq 0 ] && [ $f -eq 0 ] || exit 3; cmp -s x.zorvi fa.want || exit "
            "4",
            0, [] { return std::string(); },
            [](const std::string& d) {
              EXPECT_EQ(readFile(d + "/fa.want"), kThreeReport);
              EXPECT_EQ(namesIn(d),
                        (std::vector<std::string>{"b.want", "fa.want", "x.b", "x.fa", "x.zorvi"}));
              EXPECT_EQ(readFile(d + "/x.fa"), kThree);
              EXPECT_EQ(readFile(d + "/x.b"), kLarge);
            }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
