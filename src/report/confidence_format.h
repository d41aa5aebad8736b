#pragma once
// The column confidence file written beside a report when several candidates were compared:
//
//   ZORVI-CONFIDENCE 1
//   REPORT <byte length of the report> <FNV-1a 64 of the report's bytes, 16 hex digits>
//   CANDIDATES <number of candidates compared>
//   COLUMNS <number of columns of the report's alignment>
//   <per column, the candidates holding that column (1 to CANDIDATES), up to 70 a line>
//
// The REPORT line ties the file to one report: a reader takes it only when the report beside it
// has that length and checksum, so a file left from an earlier run is never used. Header-only,
// for the export program, which links nothing of the aligner.

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

namespace zorvi::confidence {

inline constexpr std::string_view kFirstLine = "ZORVI-CONFIDENCE 1";
inline constexpr std::size_t kPerLine = 70;

// The name of the confidence file of the report `report`.
inline std::string companionName(const std::string& report) { return report + ".confidence"; }

// Length and checksum of a byte stream, fed piece by piece.
struct Digest {
  std::uint64_t bytes = 0;
  std::uint64_t fnv = 0xcbf29ce484222325ull;

  void add(std::string_view piece) {
    bytes += piece.size();
    for (unsigned char c : piece) {
      fnv ^= c;
      fnv *= 0x100000001b3ull;
    }
  }

  // The REPORT line's two fields: "<bytes> <16 hex digits>".
  std::string fields() const {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex(16, '0');
    for (int k = 0; k < 16; ++k)
      hex[static_cast<std::size_t>(15 - k)] = kHex[(fnv >> (4 * k)) & 0xf];
    return std::to_string(bytes) + " " + hex;
  }
};

// The REPORT fields of the file at `path`; empty when it cannot be read to its end (a read that
// stops short is an error, not the end of the report).
inline std::string fileDigestFields(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  Digest digest;
  std::string piece(std::size_t{1} << 20, '\0');
  while (in) {
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    digest.add(std::string_view(piece.data(), static_cast<std::size_t>(in.gcount())));
  }
  if (in.bad() || !in.eof()) return {};
  return digest.fields();
}

}  // namespace zorvi::confidence
