// The page: the text parts (title, header line, score line) as HTML, the alignment as data
// blocks that the page's script reads; no network, no external script or font.

#include "export/html_writer.h"

#include <cstdio>
#include <vector>

#include "align/substitution.h"
#include "export/html_page.h"
#include "export/names.h"

namespace zorvi::exporting {

namespace {

std::string hexEscape(const char* form, unsigned char byte) {
  char text[16];
  std::snprintf(text, sizeof text, form, static_cast<unsigned>(byte));
  return text;
}

}  // namespace

std::string_view detectAlphabet(const std::vector<std::size_t>& residueCounts) {
  std::size_t letters = 0, nucleotides = 0;
  for (std::size_t b = 0; b < residueCounts.size(); ++b) {
    if (b == '-') continue;
    letters += residueCounts[b];
    if (isDnaLetter(static_cast<char>(b))) nucleotides += residueCounts[b];
  }
  return letters > 0 && nucleotides * 10 >= letters * 9 ? "dna" : "protein";
}

std::string htmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        if (byte < 0x20 || byte >= 0x7f) {
          // Control bytes have no character reference worth showing; they become a '?'.
          out += (byte < 0x20 || byte == 0x7f) ? std::string("?") : hexEscape("&#x%02X;", byte);
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte >= 0x7f || c == '<' || c == '>' || c == '&') {
      out += hexEscape("\\u%04x", byte);
    } else {
      out += c;
    }
  }
  return out + "\"";
}

void writeHtml(const ExportAlignment& a, const std::string& title, std::ostream& out) {
  writeHtml(a, residueCounts(a), title, out);
}

void writeHtml(const ExportAlignment& a, const std::vector<std::size_t>& counts,
               const std::string& title, std::ostream& out) {
  const std::string_view alphabet = detectAlphabet(counts);
  out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      << "<title>" << htmlText(title) << " - Zorvi alignment</title>\n"
      << "<style>" << pageStyle() << "</style>\n</head>\n<body>\n<header>\n"
      << "<h1 id=\"zv-title\">" << htmlText(title) << "</h1>\n"
      << "<p id=\"zv-header\">" << htmlText(a.headerLine) << "</p>\n"
      << "<p id=\"zv-score\">" << htmlText(a.scoreLine) << "</p>\n"
      << "<div class=\"controls\">" << a.nseq << " rows, " << a.width << " columns. "
      << "<label>Colours <select id=\"zv-scheme\"><option value=\"protein\">protein (by "
      << "residue class)</option><option value=\"dna\">DNA/RNA (one per base)</option>"
      << "</select></label><span id=\"zv-where\"></span></div>\n</header>\n"
      << "<div id=\"zv-view\"><div id=\"zv-scroll\" tabindex=\"0\"><div id=\"zv-space\"></div>"
      << "</div><canvas id=\"zv-canvas\"></canvas></div>\n";

  out << "<script id=\"zv-meta\" type=\"application/json\">{\"title\":" << jsonString(title)
      << ",\"nseq\":" << a.nseq << ",\"width\":" << a.width << ",\"alphabet\":\"" << alphabet
      << "\"}</script>\n";
  out << "<script id=\"zv-names\" type=\"application/json\">[";
  for (std::size_t r = 0; r < a.names.size(); ++r) {
    if (r > 0) out << ',';
    out << jsonString(plainName(a.names[r], r));
  }
  out << "]</script>\n";
  // The rows one after the other, each `width` bytes: exportResidues leaves no '<' that could
  // end the element early.
  out << "<script id=\"zv-rows\" type=\"text/plain\">";
  std::string row;
  for (std::size_t r = 0; r < a.rows.rows(); ++r) {
    row.assign(a.row(r));
    exportResidues(row.data(), row.data() + row.size());
    out.write(row.data(), static_cast<std::streamsize>(row.size()));
  }
  out << "</script>\n<script id=\"zv-marks\" type=\"text/plain\">" << a.consensus
      << "</script>\n";
  // Digits only; absent when the report has no column confidence.
  if (!a.confidence.empty()) {
    out << "<script id=\"zv-confidence\" type=\"text/plain\">" << a.confidence << "</script>\n";
  }
  out << "<script>" << pageScript() << "</script>\n</body>\n</html>\n";
}

}  // namespace zorvi::exporting
