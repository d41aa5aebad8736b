// Bad inputs and faults, run through the real binary: each row asserts the exit status, what
// zorvi printed, and what is on disk afterwards (the input untouched, an old report intact, no
// temporary file left).

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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
  const std::string command = "cd '" + dir + "' && export Z='" ZORVI_BINARY "' M='" ZORVI_MPIEXEC
                              "' && (" + script + ") </dev/null 2>/dev/null";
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
enum class Needs { kNothing, kTmpfs };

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
      if (entry.is_directory() && !entry.is_symlink()) fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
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
std::function<void(const std::string&)> onlyInput(const std::string& name, const std::string& content) {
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

std::function<void(const std::string&)> writes(const std::string& name, const std::string& content) {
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
        FaultCase{"BinaryJunkBeforeTheFirstHeader", writes("in.fa", "\x7f" "ELF\x02\x01\n" + kThree),
                  "timeout 60 $M -n 3 $Z -in in.fa", 255, usageAnd(kFastaMessage),
                  onlyInput("in.fa", "\x7f" "ELF\x02\x01\n" + kThree)},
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
        FaultCase{"FifoInput", [](const std::string& d) { ::mkfifo((d + "/in.fa").c_str(), 0600); },
                  "timeout 20 $Z -in in.fa", 255, usageAnd("ERROR OPENING FILE: in.fa\n"),
                  [](const std::string& d) {
                    EXPECT_EQ(namesIn(d), std::vector<std::string>{"in.fa"});
                  }},
        FaultCase{"DevNullInput", [](const std::string&) {}, "timeout 20 $Z -in /dev/null", 255,
                  usageAnd("ERROR OPENING FILE: /dev/null\n"),
                  [](const std::string& d) { EXPECT_TRUE(namesIn(d).empty()); }},
        FaultCase{"DirectoryInput", [](const std::string& d) { fs::create_directory(d + "/in.fa"); },
                  "timeout 20 $M -n 2 $Z -in in.fa", 255, usageAnd("ERROR OPENING FILE: in.fa\n"),
                  [](const std::string& d) {
                    EXPECT_EQ(namesIn(d), std::vector<std::string>{"in.fa"});
                  }},
        FaultCase{"UnreadableFileForAnOrdinaryUser",
                  [](const std::string& d) {
                    writeFile(d + "/in.fa", kThree);
                    fs::permissions(d + "/in.fa", fs::perms::none);
                  },
                  "timeout 20 " + asOtherUser() + "$Z -in in.fa", 255,
                  usageAnd("ERROR OPENING FILE: in.fa\n"),
                  [](const std::string& d) {
                    EXPECT_EQ(namesIn(d), std::vector<std::string>{"in.fa"});
                  }},
        // The report never replaces the input, whatever name reaches it.
        FaultCase{"ReportNameIsTheInput", writes("x.zorvi", kThree), "timeout 60 $M -n 3 $Z -in x.zorvi",
                  255, usageAnd("OUTPUT FILE WOULD REPLACE THE INPUT FILE: x.zorvi\n"),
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
        FaultCase{"SymbolicLinkAtTheReportName",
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
                    EXPECT_EQ(report.substr(report.find('\n') + 1, 77), ">long " + std::string(70, 'A') + "\n");
                    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'),
                              1 + ((50 << 20) + 69) / 70 + 1);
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
                  0, bannerAnd("in.zorvi", ""), onlyInput("in.fa", kBusy),
                  Needs::kNothing, true},
        // Two runs writing one report at once, from two inputs and from one: it is one whole
        // report or the other.
        FaultCase{"TwoRunsWritingOneReportAtOnce",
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
                  "timeout 60 $Z -in x.fa -g 1 >/dev/null & a=$!; timeout 60 $Z -in x.fa -g 1 >/dev/null; "
                  "f=$?; wait $a; [ $? -eq 0 ] && [ $f -eq 0 ] || exit 3; cmp -s x.zorvi fa.want || exit 4",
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
