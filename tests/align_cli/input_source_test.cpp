// The input as the readers get it: plain files read in place, gzip data decompressed (told from
// the bytes, not the name), every unfit input refused with a line that names it; and the scan
// that keeps header lines whole and finds the line at fault.

#include "align_cli/input_source.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "align_cli/fasta_scan.h"

namespace zorvi::align_cli {
namespace {

namespace fs = std::filesystem;

// Deflates the whole text in one call into one complete gzip member. The window bits 16 + 15 ask
// zlib for a gzip header and trailer; plain 15 would give the zlib wrapper, which lacks the gzip
// magic bytes.
std::string gzipped(const std::string& text, int level = 6) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // The bound is taken after deflateInit2 because it depends on the wrapper chosen there. With
  // room for the worst case, a single Z_FINISH call ends the stream, and total_out then trims the
  // unused tail.
  std::string out(deflateBound(&z, text.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// For an empty file the insertion sets failbit on the string stream, yet str() still gives "",
// which the empty.gz case relies on.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

class InputSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Taken before TMPDIR is set, since temp_directory_path reads that variable. The process id
    // keeps test processes running side by side apart.
    folder_ = fs::temp_directory_path() / ("zorvi-align-input-" + std::to_string(::getpid()));
    fs::create_directories(folder_ / "tmp");
    ::setenv("TMPDIR", (folder_ / "tmp").c_str(), 1);
  }
  // TMPDIR is unset along with the folder's removal; left set, it would point the next SetUp at a
  // directory that is gone.
  void TearDown() override {
    ::unsetenv("TMPDIR");
    fs::remove_all(folder_);
  }
  // The temporary stream closes at the end of its statement, so the bytes are written out before
  // the path is returned.
  std::string file(const std::string& name, const std::string& bytes) {
    const std::string path = (folder_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // The case files lie one level up, so an entry here can only be something spooled under a name.
  bool tmpEmpty() const { return fs::is_empty(folder_ / "tmp"); }
  fs::path folder_;
};

const std::string kFasta = ">a first one\nACGT\n>b\nAC-GT\n";

TEST_F(InputSourceTest, PlainFileIsReadWhereItLiesWhateverItsName) {
  for (const char* name : {"in.fa", "in.fa.gz"}) {
    const std::string path = file(name, kFasta);
    InputSource input;
    ASSERT_TRUE(input.open(path)) << input.error();
    EXPECT_EQ(input.readerPath(), path);
  }
}

TEST_F(InputSourceTest, GzipDataAreDecompressedWhateverTheName) {
  std::string big;
  for (int i = 0; i < 60000; ++i) big += ">s" + std::to_string(i) + " d\nACGTTGCAACGT\n";
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
  };
  // In two.gz the reader has to go on after the first member ends. Gzip data that hold no text
  // still open without error; emptiness is a fault only for the scan.
  const std::vector<Case> cases = {
      {"in.gz", gzipped(kFasta), kFasta},
      {"in.fa", gzipped(kFasta), kFasta},  // the bytes decide, not the name
      {"big.gz", gzipped(big, 1), big},    // more than one chunk of output
      {"two.gz", gzipped(">a\nAC\n") + gzipped(">b\nGT\n"), ">a\nAC\n>b\nGT\n"},  // members
      {"empty.gz", gzipped(""), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InputSource input;
    ASSERT_TRUE(input.open(file(c.name, c.bytes))) << input.error();
    EXPECT_TRUE(input.readerPath().starts_with("/proc/self/fd/"));
    EXPECT_EQ(slurp(input.readerPath()), c.text);
    EXPECT_TRUE(tmpEmpty()) << "the spooled copy has no name";
  }
}

TEST_F(InputSourceTest, UnfitInputIsRefusedWithItsNameAndTheCause) {
  const std::string whole = gzipped(kFasta);
  std::string corrupt = whole;
  // The middle of so short a member falls in the deflate data, between the 10-byte header and the
  // 8-byte trailer.
  corrupt[whole.size() / 2] ^= 0x55;
  corrupt[whole.size() / 2 + 1] ^= 0x55;
  std::string badCheck = whole;
  badCheck[whole.size() - 6] ^= 0x01;  // the CRC of the data
  struct Case {
    std::string path;
    const char* says;
  };
  // Cutting 10 bytes takes the trailer and the last two bytes of deflate data; 2 bytes leave just
  // the magic number, enough to tell gzip but not to read it. Junk after a full member is refused,
  // unlike a second member.
  const std::vector<Case> cases = {
      {(folder_ / "missing.fa").string(), "missing.fa: cannot open: No such file"},
      {folder_.string(), "is a folder"},
      {file("cut.gz", whole.substr(0, whole.size() - 10)), "cut.gz: gzip data end early"},
      {file("head.gz", whole.substr(0, 2)), "head.gz: gzip data end early"},
      {file("corrupt.gz", corrupt), "corrupt.gz: gzip data are corrupt"},
      {file("crc.gz", badCheck), "crc.gz: gzip data are corrupt"},
      {file("trailing.gz", whole + "junk"), "trailing.gz: gzip data are corrupt"},
  };
  for (const Case& c : cases) {
    InputSource input;
    EXPECT_FALSE(input.open(c.path)) << c.path;
    EXPECT_NE(input.error().find(c.says), std::string::npos) << input.error();
    EXPECT_TRUE(tmpEmpty());
  }
}

TEST(FastaScan, KeepsHeaderLinesWholeAndFindsTheLineAtFault) {
  struct Case {
    std::string text;
    std::vector<std::string> headers;
    std::size_t faultLine;
    const char* fault;  // "" when the input is fit
  };
  const std::vector<Case> cases = {
      {">a first one\r\nAC\n\n>b  two  spaces\nGT", {">a first one", ">b  two  spaces"}, 0, ""},
      {"\n  \t\n>a\nAC\n", {">a"}, 0, ""},
      {"\xEF\xBB\xBF>a bom\nAC\n", {">a bom"}, 0, ""},
      {"", {}, 0, "is empty"},
      {"ACGT\nACGT\n", {}, 1, "stands before the first '>'"},
      {"\n\nnot a header\n>a\nAC\n", {">a"}, 3, "stands before the first '>'"},
      {">a\nAC\nG", {">a"}, 0, ""},
      {std::string(">a\nAC\nG\0T\n", 11), {">a"}, 3, "zero byte"},
      {"\n \n", {}, 0, "no line starts with '>'"},
  };
  const fs::path path = fs::temp_directory_path() / ("zorvi-scan-" + std::to_string(::getpid()));
  for (const Case& c : cases) {
    std::ofstream(path, std::ios::binary) << c.text;
    const FastaScan scan = scanFasta(path.string());
    EXPECT_EQ(scan.headers, c.headers) << c.text;
    EXPECT_EQ(scan.faultLine, c.faultLine) << c.text;
    // Tested apart because find("") matches at position 0 of every text, so a fit case would pass
    // whatever fault was reported.
    if (*c.fault == '\0') {
      EXPECT_EQ(scan.fault, "") << c.text;
    } else {
      EXPECT_NE(scan.fault.find(c.fault), std::string::npos) << scan.fault;
    }
  }
  fs::remove(path);
}

}  // namespace
}  // namespace zorvi::align_cli
