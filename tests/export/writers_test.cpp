// The export formats over small alignments: exact texts, the names and residue bytes each format
// can hold, wrapping and blocks at the 60-column edges, and the page's escaping and alphabet.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "export/html_writer.h"
#include "export/names.h"
#include "export/text_writers.h"

namespace zorvi::exporting {
namespace {

// Builds small alignments in memory and compares what the export writers make of them with exact
// texts, or takes the text apart again to see that it spells the same rows. Most tests go from
// alignmentOf through written, which runs a writer into a string; the helpers for names, residue
// counts, the alphabet and escaping are also called directly. No report file or reader is
// involved. kPair is a constant shared by several tests, and it is also the measure for what an
// alignment without confidence must give.
ExportAlignment alignmentOf(const std::vector<std::string>& names,
                            const std::vector<std::string>& rows, const std::string& consensus) {
  ExportAlignment a;
  a.headerLine =
      "Zorvi_v.1.0 by Zorvi developers, Nseq=" + std::to_string(rows.size()) + ", AvgLen=4";
  a.nseq = rows.size();
  a.avgLen = "4";
  a.scoreLine = "LCS=3  ID=3/75%  SY=3/75%  SP=1  PWS=5  NG=1";
  a.names = names;
  a.rows.assign(rows);
  // The first row sets the width, so the callers must pass rows of equal length.
  a.width = rows.empty() ? 0 : rows[0].size();
  a.consensus = consensus;
  return a;
}

// Takes anything that can be called with an alignment and a stream. The HTML writer also needs a
// title, so the tests wrap it in a lambda.
template <typename Writer>
std::string written(Writer writer, const ExportAlignment& a) {
  std::ostringstream out;
  writer(a, out);
  return out.str();
}

// The tab in the second name shows the difference between the formats: FASTA keeps it, while the
// formats that need a name without blanks write s2_x.
const ExportAlignment kPair = alignmentOf({">s1", ">s2\tx"}, {"ACGT", "A-GT"}, "*.**");

TEST(TextWriters, WriteEachFormatExactly) {
  EXPECT_EQ(written(writeFasta, kPair), ">s1\nACGT\n>s2\tx\nA-GT\n");
  // Names are filled to 16 columns, and the marks line has 16 blanks in their place, so each mark
  // stands under its column.
  EXPECT_EQ(written(writeClustal, kPair),
            "CLUSTAL multiple sequence alignment by zorvi-export\n\n\n"
            "s1              ACGT\n"
            "s2_x            A-GT\n"
            "                *.**\n");
  EXPECT_EQ(written(writeStockholm, kPair),
            "# STOCKHOLM 1.0\n"
            "#=GF CC Nseq=2, AvgLen=4\n"
            "#=GF CC LCS=3  ID=3/75%  SY=3/75%  SP=1  PWS=5  NG=1\n"
            "s1              ACGT\n"
            "s2_x            A-GT\n"
            "#=GC cons_marks *.**\n"
            "//\n");
  // The name column is as wide as the longest name plus one blank: s2_x has 4 characters, so
  // residues start at column 5.
  EXPECT_EQ(written(writePhylip, kPair), "2 4\ns1   ACGT\ns2_x A-GT\n");
}

TEST(TextWriters, WriteOneRowWithoutConsensusAndWidthZeroWithPlaceholderNames) {
  const ExportAlignment one = alignmentOf({">only"}, {"MKV"}, "");
  EXPECT_EQ(written(writeClustal, one),
            "CLUSTAL multiple sequence alignment by zorvi-export\n\n\nonly            MKV\n");
  EXPECT_EQ(written(writeStockholm, one).find("#=GC"), std::string::npos);
  // A report of width 0 holds no row lines, so no names either.
  ExportAlignment empty = alignmentOf({}, {}, "");
  // Set by hand, because alignmentOf takes the count from the rows and there are none here.
  empty.nseq = 2;
  EXPECT_EQ(written(writeFasta, empty), ">row1\n>row2\n");
  EXPECT_EQ(written(writePhylip, empty), "2 0\nrow1 \nrow2 \n");
  // Without columns there is no block, so only the title and its blank lines are written, not the
  // placeholder names.
  EXPECT_EQ(written(writeClustal, empty),
            "CLUSTAL multiple sequence alignment by zorvi-export\n\n");
}

TEST(TextWriters, KeepABlankBetweenALongClustalNameAndItsResidues) {
  // Names of 15, 16 and 30 bytes: the residues start one column after the longest name.
  const std::string n15(15, 'a'), n16(16, 'b'), n30(30, 'c');
  for (const std::vector<std::string>& names :
       {std::vector<std::string>{">" + n15, ">x"}, {">" + n16, ">x"}, {">x", ">" + n30}}) {
    const ExportAlignment a = alignmentOf(names, {"ACGT", "A-GT"}, "*.**");
    const std::string text = written(writeClustal, a);
    // Less one for the > that each name starts with and the export removes.
    const std::size_t longest = std::max(names[0].size(), names[1].size()) - 1;
    // Names of 15, 16 and 30 bytes give columns 16, 17 and 31. Without the added blank, a name of
    // 16 bytes would run into its residues.
    const std::size_t column = std::max<std::size_t>(longest + 1, 16);
    SCOPED_TRACE(text);
    std::istringstream lines(text);
    std::string line;
    // Passes over the title and the two blank lines after it.
    for (int skip = 0; skip < 3; ++skip) std::getline(lines, line);
    for (std::size_t r = 0; r < 2; ++r) {
      ASSERT_TRUE(std::getline(lines, line));
      const std::string name = names[r].substr(1);
      EXPECT_EQ(line.substr(0, name.size()), name);
      EXPECT_EQ(line.find_first_not_of(' ', name.size()), column) << "row " << r;
      EXPECT_EQ(line.substr(column), a.row(r));
    }
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, std::string(column, ' ') + "*.**");
  }
}

TEST(TextWriters, WrapFastaAndCutClustalBlocksAtSixtyColumns) {
  struct Case {
    std::size_t width, lines;
  };
  // 60 columns still fit on one line and 61 need a second; 120 fill two and 121 need a third.
  for (const Case c :
       {Case{1, 1}, Case{59, 1}, Case{60, 1}, Case{61, 2}, Case{120, 2}, Case{121, 3}}) {
    SCOPED_TRACE(c.width);
    std::string row, marks;
    for (std::size_t i = 0; i < c.width; ++i) {
      row += "ACDEFGHIKLMNPQRSTVWY"[i % 20];
      marks += "*:."[i % 3];
    }
    const ExportAlignment a = alignmentOf({">a", ">b"}, {row, row}, marks);
    std::istringstream fasta(written(writeFasta, a));
    std::string line, joined;
    std::size_t lines = 0;
    // Drops the header line of the first row; the loop then ends at the header of the second.
    std::getline(fasta, line);
    while (std::getline(fasta, line) && line[0] != '>') {
      EXPECT_LE(line.size(), 60u);
      joined += line;
      ++lines;
    }
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(joined, row);
    // Clustal: a blank line, two rows and the marks per block; the blocks spell the rows.
    std::istringstream clustal(written(writeClustal, a));
    std::getline(clustal, line);
    std::string rowA, rowB, allMarks;
    std::size_t blocks = 0;
    while (std::getline(clustal, line)) {
      if (line.empty()) continue;
      ASSERT_EQ(line.substr(0, 2), "a ");
      // Both names are one letter long, so the residues and the marks start at column 16.
      rowA += line.substr(16);
      std::getline(clustal, line);
      rowB += line.substr(16);
      std::getline(clustal, line);
      allMarks += line.substr(16);
      ++blocks;
    }
    // Clustal blocks are cut at the same 60 columns as FASTA lines, so one expected count serves
    // both.
    EXPECT_EQ(blocks, c.lines);
    EXPECT_EQ(rowA, row);
    EXPECT_EQ(rowB, row);
    EXPECT_EQ(allMarks, marks);
  }
}

TEST(ExportNames, FollowWhatEachFormatCanHold) {
  struct Case {
    std::vector<std::string> raw;
    NameStyle style;
    std::vector<std::string> expected;
  };
  // One leading > is removed, so ">>x" becomes ">x", and a name left empty is called after its
  // row. kFree leaves repeated names alone, while kToken adds the row number: in {"a", "a", "a_2"}
  // the second row takes a_2, so the third must become a_2_3. kStockholm also replaces a leading #
  // or /, because in that format # starts a markup line and // ends the alignment.
  const Case cases[] = {
      {{">a", ">a", "a", ""}, NameStyle::kFree, {"a", "a", "a", "row4"}},
      {{">a", ">a", "a", ""}, NameStyle::kToken, {"a", "a_2", "a_3", "row4"}},
      {{"a", "a", "a_2"}, NameStyle::kToken, {"a", "a_2", "a_2_3"}},
      {{">>x", ">", "y"}, NameStyle::kFree, {">x", "row2", "y"}},
      {{">a\tb\xff\r"}, NameStyle::kFree, {"a\tb\xff\r"}},
      {{">a\tb\xff\r"}, NameStyle::kToken, {"a_b__"}},
      {{">#x", "//", ">/a"}, NameStyle::kToken, {"#x", "//", "/a"}},
      {{">#x", "//", ">/a"}, NameStyle::kStockholm, {"_x", "_/", "_a"}},
  };
  for (const Case& c : cases) {
    // Each name gets a row of one residue, since only the names matter here.
    ExportAlignment a = alignmentOf(c.raw, std::vector<std::string>(c.raw.size(), "A"), "");
    EXPECT_EQ(exportNames(a, c.style), c.expected) << c.raw[0];
  }
}

TEST(ExportResidues, KeepPrintableAsciiAndWriteEveryOtherByteAsX) {
  const ExportAlignment a = alignmentOf({">a"}, {std::string("AC- \t<>\xff*.\r~!")}, "");
  // The blank, the tab, <, >, byte 0xff and the carriage return become X, which are the 6 counted
  // below. One byte is written for one byte, so the width stays 13.
  EXPECT_EQ(written(writeFasta, a), ">a\nAC-XXXXX*.X~!\n");
  EXPECT_EQ(unwritableResidues(residueCounts(a)), 6u);
  EXPECT_EQ(written(writePhylip, a), "1 13\na AC-XXXXX*.X~!\n");
}

TEST(ResidueCounts, MatchAPlainCountOnRowsOfAnyLength) {
  std::vector<std::string> rows;
  std::string row;
  for (int length = 0; length < 40; ++length) {
    row.clear();
    // Every row has 37 bytes; the outer variable only shifts the byte values from row to row. The
    // values wrap at 256, so zero bytes and bytes above 127 occur too.
    for (int i = 0; i < 37; ++i) row += static_cast<char>((length * 31 + i * 7) % 256);
    rows.push_back(row);
  }
  const ExportAlignment a = alignmentOf(std::vector<std::string>(rows.size(), "n"), rows, "");
  std::vector<std::size_t> plain(256, 0);
  for (const std::string& r : rows) {
    // The cast matters where char is signed: byte 0xff would otherwise be the index -1.
    for (char c : r) ++plain[static_cast<unsigned char>(c)];
  }
  EXPECT_EQ(residueCounts(a), plain);
}

TEST(HtmlPage, DetectsTheAlphabetFromTheLetters) {
  struct Case {
    std::string row;
    const char* alphabet;
  };
  // 9 nucleotide letters in 10 are enough for dna, as in ACGTACGTAE, but 8 in 10, as in
  // ACGTACGTEE, are not. A row of gaps has no letters to judge by and counts as protein.
  const Case cases[] = {{"ACGT-ACGTN", "dna"},     {"ACGU--acgu", "protein"}, {"ACGTACGTAE", "dna"},
                        {"ACGTACGTEE", "protein"}, {"MKVLAAGIVG", "protein"}, {"----", "protein"}};
  for (const Case& c : cases) {
    const ExportAlignment a = alignmentOf({">a"}, {c.row}, "");
    EXPECT_EQ(detectAlphabet(residueCounts(a)), c.alphabet) << c.row;
  }
}

TEST(HtmlPage, EscapesTextAndJsonStrings) {
  EXPECT_EQ(htmlText("a<b>&\"c\""), "a&lt;b&gt;&amp;&quot;c&quot;");
  // Control characters become a question mark in the page's text, whereas the JSON string below
  // keeps the tab as an escape.
  EXPECT_EQ(htmlText("x\ty\x7f"), "x?y?");
  EXPECT_EQ(jsonString("a\"b\\c"), "\"a\\\"b\\\\c\"");
  // With < written as an escape, a name that holds </script> cannot end the script element it
  // stands in.
  EXPECT_EQ(jsonString("</script>\t&"), "\"\\u003c/script\\u003e\\u0009\\u0026\"");
}

TEST(HtmlPage, TakesNamesAndTitlesAsUtf8AndShowsAStrayByteAsAReplacementCharacter) {
  // html: the page's text (UTF-8 as it is); json: the escapes the page's script decodes.
  struct Case {
    std::string text, html, json;
  };
  const std::string fffd = "\xEF\xBF\xBD";
  // Each byte that cannot be decoded gets a replacement of its own: E2 82 before an A gives two,
  // and the A is kept. Beyond the BMP the JSON needs two escapes: for U+1F9EC, less 0x10000 leaves
  // 0xF9EC, whose upper bits 0x3E give d83e and whose lower ten bits 0x1EC give ddec.
  const Case cases[] = {
      {"\xCE\xB2-globin_Gr\xC3\xB6\xC3\x9F"
       "e",
       "\xCE\xB2-globin_Gr\xC3\xB6\xC3\x9F"
       "e",
       "\\u03b2-globin_Gr\\u00f6\\u00dfe"},
      {"\xE2\x82\xAC", "\xE2\x82\xAC", "\\u20ac"},                 // 3 bytes
      {"\xF0\x9F\xA7\xAC", "\xF0\x9F\xA7\xAC", "\\ud83e\\uddec"},  // beyond the BMP
      {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", "\\udbff\\udfff"},  // U+10FFFF
      {"x\xE9y", "x" + fffd + "y", "x\\ufffdy"},                   // Latin-1 byte
      {"\xFF", fffd, "\\ufffd"},
      {"\x80"
       "a",
       fffd + "a", "\\ufffda"},   // stray continuation
      {"\xC3", fffd, "\\ufffd"},  // cut at the end
      {"\xE2\x82"
       "A",
       fffd + fffd + "A", "\\ufffd\\ufffdA"},                         // cut short
      {"\xC0\xAF", fffd + fffd, "\\ufffd\\ufffd"},                    // overlong
      {"\xE0\x9F\xBF", fffd + fffd + fffd, "\\ufffd\\ufffd\\ufffd"},  // overlong
      {"\xED\xA0\x80", fffd + fffd + fffd, "\\ufffd\\ufffd\\ufffd"},  // surrogate
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd,
       "\\ufffd\\ufffd\\ufffd\\ufffd"},  // past U+10FFFF
      {"\xC2\x85", "?", "\\u0085"},      // a C1 control
      {"\xC2\xA0<", "\xC2\xA0&lt;", "\\u00a0\\u003c"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(htmlText(c.text), c.html) << c.json;
    EXPECT_EQ(jsonString(c.text), "\"" + c.json + "\"") << c.json;
  }
}

TEST(HtmlPage, IsSelfContainedAndHoldsTheDataTheScriptDraws) {
  // The first name tries to close a script element and the first row holds a <, so both ways for
  // data to reach the page's markup are tried.
  const ExportAlignment a = alignmentOf({">s1</script>", ">s2"}, {"AC<T", "A-GT"}, "*.**");
  const std::string page = written(
      [](const ExportAlignment& x, std::ostream& out) { writeHtml(x, "t<1>.zorvi", out); }, a);
  EXPECT_NE(page.find("<title>t&lt;1&gt;.zorvi - Zorvi alignment</title>"), std::string::npos);
  EXPECT_NE(page.find(htmlText(a.headerLine)), std::string::npos);
  EXPECT_NE(page.find("<p id=\"zv-score\">" + a.scoreLine + "</p>"), std::string::npos);
  EXPECT_NE(page.find("[" + jsonString("s1</script>") + "," + jsonString("s2") + "]"),
            std::string::npos);
  // The rows follow each other without a separator, so the script needs the width to cut them
  // apart: 4 columns give ACXT and A-GT.
  EXPECT_NE(page.find("type=\"text/plain\">ACXTA-GT</script>"), std::string::npos);
  EXPECT_NE(page.find("type=\"text/plain\">*.**</script>"), std::string::npos);
  EXPECT_NE(page.find("\"alphabet\":\"protein\""), std::string::npos);
  // Any of these would make the page fetch or point to something outside itself.
  for (const char* external : {"http:", "https:", "src=", "href=", "@import", "url("}) {
    EXPECT_EQ(page.find(external), std::string::npos) << external;
  }
  // Exactly the five script elements of the page: no data can close one early.
  std::size_t scripts = 0;
  for (std::size_t at = page.find("</script"); at != std::string::npos;
       at = page.find("</script", at + 1)) {
    ++scripts;
  }
  EXPECT_EQ(scripts, 5u);
}

// The column confidence has room in Stockholm (a #=GC line of digits) and in the page (a data
// block the script draws as a shaded track); the other formats leave it out.
TEST(ColumnConfidence, StockholmLineAndPageBlock) {
  ExportAlignment a = alignmentOf({">s1", ">s2\tx"}, {"ACGT", "A-GT"}, "*.**");
  // One digit for each column. alignmentOf leaves the field empty, and kPair relies on that as the
  // alignment without confidence.
  a.confidence = "9405";
  EXPECT_EQ(written(writeStockholm, a),
            "# STOCKHOLM 1.0\n"
            "#=GF CC Nseq=2, AvgLen=4\n"
            "#=GF CC LCS=3  ID=3/75%  SY=3/75%  SP=1  PWS=5  NG=1\n"
            "s1              ACGT\n"
            "s2_x            A-GT\n"
            "#=GC cons_marks *.**\n"
            "#=GC confidence 9405\n"
            "//\n");
  // Apart from the confidence the two alignments are the same, so these formats must give the same
  // text.
  EXPECT_EQ(written(writeClustal, a), written(writeClustal, kPair));
  EXPECT_EQ(written(writeFasta, a), written(writeFasta, kPair));
  const auto page = [](const ExportAlignment& x) {
    return written([](const ExportAlignment& y, std::ostream& out) { writeHtml(y, "t", out); }, x);
  };
  EXPECT_NE(page(a).find("<script id=\"zv-confidence\" type=\"text/plain\">9405</script>"),
            std::string::npos);
  // Looks for the tag of the data block rather than the bare id, so another mention of the id
  // elsewhere in the page does not count.
  EXPECT_EQ(page(kPair).find("zv-confidence\" type"), std::string::npos);
}

}  // namespace
}  // namespace zorvi::exporting
