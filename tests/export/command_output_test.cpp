// The command line of zorvi-export, and the output file that appears whole or not at all, also
// when a signal or a file-size limit ends the writing.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "export/command_line.h"
#include "export/output_file.h"
#include "support/fixtures.h"

namespace zorvi::exporting {
namespace {

namespace fs = std::filesystem;
using zorvi::testing::readFile;
using zorvi::testing::testScratchDirectory;
using zorvi::testing::writeFile;

// Checks the exporter's argument parsing and the way OutputFile puts its result in place. Parsing
// is tested with tables of accepted and refused argument lists. The output tests work in a scratch
// directory and count its entries: one means the target alone, two mean that a temporary file sits
// beside it. An OutputFile is opened, written through stream() and then committed; without the
// commit an existing regular target keeps its old contents. Cases that would end the process run
// in a forked child, whose wait status tells the parent what happened.
TEST(ExportCommandLine, TakesTheReportFormatAndOutputInAnyOrder) {
  struct Case {
    std::vector<std::string> args;
    std::string report, output;
    Format format;
  };
  const Case cases[] = {
      {{"r.zorvi"}, "r.zorvi", "", Format::kFasta},
      {{"r.zorvi", "-f", "clustal"}, "r.zorvi", "", Format::kClustal},
      {{"-o", "out.sto", "-f", "stockholm", "r.zorvi"}, "r.zorvi", "out.sto", Format::kStockholm},
      {{"-f", "phylip", "r.zorvi", "-o", "p"}, "r.zorvi", "p", Format::kPhylip},
      {{"r.zorvi", "-f", "html"}, "r.zorvi", "", Format::kHtml},
      {{"-", "-f", "fasta"}, "-", "", Format::kFasta},
  };
  for (const Case& c : cases) {
    const ParsedCommandLine parsed = parseCommandLine(c.args);
    // Asserted with the parser's message, since the options mean nothing for a command line that
    // was refused.
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(parsed.options.report, c.report);
    EXPECT_EQ(parsed.options.output, c.output);
    EXPECT_EQ(parsed.options.format, c.format);
    EXPECT_FALSE(parsed.options.help);
  }
  EXPECT_TRUE(parseCommandLine({"--help"}).options.help);
  // Help is recognised after a report name as well as alone.
  EXPECT_TRUE(parseCommandLine({"r", "-h"}).options.help);
}

TEST(ExportCommandLine, RefusesWhatItCannotRun) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{}, "no report"},
      {{"-f", "fasta"}, "no report"},
      {{"r", "-f"}, "missing value after -f"},
      {{"r", "-o"}, "missing value after -o"},
      {{"r", "-f", "nexus"}, "unknown format 'nexus'"},
      {{"r", "-f", "FASTA"}, "unknown format"},
      {{"r", "-f", "fasta", "-f", "html"}, "-f given twice"},
      {{"r", "-o", "a", "-o", "b"}, "-o given twice"},
      {{"r", "-o", ""}, "empty output"},
      {{"r", "s"}, "more than one report"},
      {{"r", "-x"}, "unknown option '-x'"},
      {{""}, "empty report"},
  };
  // Each message is searched for as a part of the error, so the parser may add detail around it.
  // Format names are case-sensitive: "FASTA" is refused where "fasta" is accepted.
  for (const Case& c : cases) {
    const ParsedCommandLine parsed = parseCommandLine(c.args);
    EXPECT_FALSE(parsed.ok);
    EXPECT_NE(parsed.error.find(c.message), std::string::npos) << parsed.error;
  }
  // rfind() with start position 0 can match only at the beginning, so this tests that the text
  // starts with the usage line.
  EXPECT_EQ(usageText().rfind("usage: zorvi-export REPORT [-f FORMAT] [-o OUT]\n", 0), 0u);
}

class Output : public ::testing::Test {
 protected:
  // Counts names of every kind, so a leftover temporary file shows up without the test knowing
  // what it is called.
  std::size_t entries() const {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(directory_)) ++n;
    return n;
  }
  std::string directory_ = testScratchDirectory("export-output-");
};

TEST_F(Output, AppearsOnlyWhenCommittedAndReplacesAnOldFile) {
  const std::string target = directory_ + "/out.fa";
  writeFile(target, "old contents\n");
  {
    OutputFile out(target);
    ASSERT_TRUE(out.ok()) << out.error();
    out.stream() << ">a\nACGT\n";
    // Reads the target through its own name while the writer is still open, which would reveal
    // writing in place.
    EXPECT_EQ(readFile(target), "old contents\n") << "the target is untouched while writing";
    EXPECT_EQ(entries(), 2u) << "the temporary file sits beside the target";
    ASSERT_TRUE(out.commit()) << out.error();
  }
  // Checked after the block, so the destructor has run and must have left the committed file
  // alone.
  EXPECT_EQ(readFile(target), ">a\nACGT\n");
  EXPECT_EQ(entries(), 1u);
  const auto mode = fs::status(target).permissions();
  // A temporary file often starts with narrow permissions, and they stay with it when it takes the
  // target's name; the owner must at least be able to read the result.
  EXPECT_NE(mode & fs::perms::owner_read, fs::perms::none);
}

TEST_F(Output, LeavesNothingBehindWhenNotCommitted) {
  {
    OutputFile out(directory_ + "/new.fa");
    ASSERT_TRUE(out.ok());
    // 3 << 20 is 3,145,728 bytes. The block then ends without commit(), so the cleanup is left to
    // the destructor.
    out.stream() << std::string(3 << 20, 'A');  // more than the buffer: bytes reach the disk
  }
  EXPECT_EQ(entries(), 0u);
}

TEST_F(Output, RefusesAFolderOrAMissingFolder) {
  OutputFile folder(directory_);
  EXPECT_FALSE(folder.ok());
  EXPECT_NE(folder.error().find("is a directory"), std::string::npos) << folder.error();
  OutputFile missing(directory_ + "/no/such/folder/out.fa");
  EXPECT_FALSE(missing.ok());
  // Committing after a failed open must report failure too, so a caller that checks only commit()
  // still notices.
  EXPECT_FALSE(missing.commit());
}

TEST_F(Output, WritesIntoAPipeInsteadOfReplacingIt) {
  // A named pipe stands for every target that is not a regular file (/dev/null, /dev/stdout).
  const std::string pipe = directory_ + "/pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::string received;
  // Opening a pipe for writing normally blocks until a reader has it open, so the reader needs its
  // own thread and must start first.
  std::thread reader([&] { received = readFile(pipe); });
  {
    OutputFile out(pipe);
    if (out.ok()) {
      out.stream() << ">a\nACGT\n";
      EXPECT_TRUE(out.commit()) << out.error();
    } else {
      // A fatal assertion would return here with the thread still joinable, and destroying such a
      // thread terminates the program.
      ADD_FAILURE() << out.error();
      // Without a writer the reader would wait in its open for ever, and join() below would hang.
      std::ofstream release(pipe);  // lets the reader finish
    }
  }
  reader.join();
  // `received` is written by the other thread, so it may be read only after the join.
  EXPECT_EQ(received, ">a\nACGT\n");
  EXPECT_TRUE(fs::is_fifo(pipe));
  EXPECT_EQ(entries(), 1u);
}

// Runs `child` in a forked process and returns its wait status.
template <typename Child>
int inChild(Child child) {
  // The child leaves through _exit(), which skips exit handlers and the rest of the test program.
  // Its failed checks would not reach the parent's GoogleTest, so a child reports through its exit
  // code; 0 means that the callable returned.
  const pid_t pid = ::fork();
  if (pid == 0) {
    child();
    ::_exit(0);
  }
  // This is the raw value from waitpid(), to be taken apart with WIFEXITED, WIFSIGNALED and their
  // companions.
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

TEST_F(Output, RemovesItsTemporaryFileWhenASignalEndsTheProcess) {
  const std::string target = directory_ + "/out.fa";
  writeFile(target, "old contents\n");
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    // A signal the tests were started with ignored (nohup) stays ignored, as it should.
    struct sigaction now {};
    ::sigaction(signal, nullptr, &now);
    // The child inherits an ignored signal across fork(), so raise() would have no effect there
    // and the child would end with code 4.
    if (now.sa_handler == SIG_IGN) continue;
    const int status = inChild([&] {
      OutputFile out(target);
      if (!out.ok()) ::_exit(2);
      out.stream() << std::string(3 << 20, 'A');  // bytes reach the temporary file
      // Confirms that a temporary file exists at this moment; otherwise the count of one after the
      // signal would prove nothing.
      if (entries() != 2) ::_exit(3);
      ::raise(signal);
      ::_exit(4);  // not reached: the signal ends the process
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), signal) << "the process ends by the signal it got";
    // A signal ends the child without unwinding its stack, so the destructor of `out` cannot have
    // done this removal.
    EXPECT_EQ(entries(), 1u) << "the temporary file is removed";
    EXPECT_EQ(readFile(target), "old contents\n");
  }
}

TEST_F(Output, FailsAWriteBeyondTheFileSizeLimitInsteadOfEndingTheProcess) {
  const std::string target = directory_ + "/out.fa";
  writeFile(target, "old contents\n");
  const int status = inChild([&] {
    // The limit is 65,536 bytes against 3,145,728 written. It is set in the child because a
    // lowered hard limit cannot be raised again without privilege, and it would bind all later
    // tests.
    const rlimit limit{1 << 16, 1 << 16};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    OutputFile out(target);
    if (!out.ok()) ::_exit(2);
    out.stream() << std::string(3 << 20, 'A');
    if (out.commit()) ::_exit(3);
    // Writing past the limit raises SIGXFSZ, which by default kills the process. Only when that
    // signal is ignored or handled does the write return the error whose text is looked for here.
    if (out.error().find("File too large") == std::string::npos) ::_exit(4);
  });
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: not opened, 3: committed, 4: another error";
  EXPECT_EQ(entries(), 1u) << "the temporary file is removed";
  EXPECT_EQ(readFile(target), "old contents\n");
}

TEST_F(Output, MakesItsTemporaryFileWhereverTheTargetFits) {
  // The temporary name adds 8 bytes to the target's leaf, which here leaves no room.
  for (const std::size_t length : {247u, 248u, 250u, 255u}) {
    SCOPED_TRACE(length);
    const std::string target = directory_ + "/" + std::string(length, 'n');
    {
      OutputFile out(target);
      ASSERT_TRUE(out.ok()) << out.error();
      out.stream() << ">a\nACGT\n";
      ASSERT_TRUE(out.commit()) << out.error();
    }
    EXPECT_EQ(readFile(target), ">a\nACGT\n");
    EXPECT_EQ(entries(), 1u);
    // Removed so that the next length again starts from an empty directory and the count of one
    // holds.
    fs::remove(target);
  }
}

TEST_F(Output, TellsWhetherTwoNamesReachOneFile) {
  const std::string report = directory_ + "/r.zorvi";
  writeFile(report, "report\n");
  writeFile(directory_ + "/other", "other\n");
  // The folder must be real, because the system resolves "sub/.." by going through it.
  fs::create_directory(directory_ + "/sub");
  fs::create_symlink(report, directory_ + "/link");
  // A hard link is a second name for the same file with no path leading to the other, so resolving
  // links and comparing paths would not find the match.
  fs::create_hard_link(report, directory_ + "/hard");
  fs::create_directory_symlink(directory_, directory_ + "/here");
  struct Case {
    std::string name;
    bool same;
  };
  const Case cases[] = {
      {report, true},
      {directory_ + "/./r.zorvi", true},
      {directory_ + "/sub/../r.zorvi", true},
      {directory_ + "/link", true},
      {directory_ + "/hard", true},
      {directory_ + "/here/r.zorvi", true},
      {directory_ + "/other", false},
      {directory_ + "/missing", false},
  };
  for (const Case& c : cases) {
    // Both orders are checked, which also puts the missing name first: a name without a file
    // matches nothing.
    EXPECT_EQ(sameFile(report, c.name), c.same) << c.name;
    EXPECT_EQ(sameFile(c.name, report), c.same) << c.name;
  }
}

}  // namespace
}  // namespace zorvi::exporting
