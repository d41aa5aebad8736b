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

std::string hexEscape(const char* form, unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, form, value);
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

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8
constexpr char32_t kReplacementCode = 0xFFFD;

bool continuation(std::string_view text, std::size_t at, unsigned lowest = 0x80,
                  unsigned highest = 0xBF) {
  if (at >= text.size()) return false;
  const auto byte = static_cast<unsigned char>(text[at]);
  return byte >= lowest && byte <= highest;
}

// The length of the well-formed UTF-8 sequence at `at` (1 to 4) and its code point in `code`;
// 0 when the byte there starts none: a stray continuation byte, an overlong form, a surrogate, a
// code point past U+10FFFF or a sequence cut short.
std::size_t utf8Sequence(std::string_view text, std::size_t at, char32_t& code) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  unsigned lowest = 0x80, highest = 0xBF;  // the second byte's range
  if (lead < 0x80) {
    code = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) lowest = 0xA0;
    if (lead == 0xED) highest = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) lowest = 0x90;
    if (lead == 0xF4) highest = 0x8F;
  } else {
    return 0;
  }
  if (!continuation(text, at + 1, lowest, highest)) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (!continuation(text, at + k)) return 0;
  }
  code = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    code = (code << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
  }
  return length;
}

}  // namespace

std::string htmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const char c = text[at];
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      char32_t code = 0;
      const std::size_t length = utf8Sequence(text, at, code);
      if (length == 0) {
        out += kReplacement;
        ++at;
      } else {
        // The C1 control characters are shown like the C0 ones.
        if (code < 0xA0) {
          out += '?';
        } else {
          out.append(text, at, length);
        }
        at += length;
      }
      continue;
    }
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        // Control bytes have no character worth showing; they become a '?'.
        out += (byte < 0x20 || byte == 0x7f) ? '?' : c;
    }
    ++at;
  }
  return out;
}

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (std::size_t at = 0; at < text.size();) {
    const char c = text[at];
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      char32_t code = 0;
      std::size_t length = utf8Sequence(text, at, code);
      if (length == 0) {
        code = kReplacementCode;
        length = 1;
      }
      if (code >= 0x10000) {
        // A surrogate pair, as JSON writes a character beyond the first plane.
        const char32_t offset = code - 0x10000;
        out += hexEscape("\\u%04x", static_cast<unsigned>(0xD800 + (offset >> 10)));
        out += hexEscape("\\u%04x", static_cast<unsigned>(0xDC00 + (offset & 0x3FF)));
      } else {
        out += hexEscape("\\u%04x", static_cast<unsigned>(code));
      }
      at += length;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7f || c == '<' || c == '>' || c == '&') {
      out += hexEscape("\\u%04x", byte);
    } else {
      out += c;
    }
    ++at;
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
  out << "</script>\n<script id=\"zv-marks\" type=\"text/plain\">" << a.consensus << "</script>\n";
  // Digits only; absent when the report has no column confidence.
  if (!a.confidence.empty()) {
    out << "<script id=\"zv-confidence\" type=\"text/plain\">" << a.confidence << "</script>\n";
  }
  out << "<script>" << pageScript() << "</script>\n</body>\n</html>\n";
}

}  // namespace zorvi::exporting
