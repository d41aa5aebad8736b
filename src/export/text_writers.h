#pragma once
// The text formats: one writer per format, each over one in-memory alignment.

#include <ostream>

#include "export/alignment.h"

namespace zorvi::exporting {

// Aligned FASTA: ">name" lines, rows wrapped at 60 columns.
void writeFasta(const ExportAlignment& a, std::ostream& out);

// Clustal: the CLUSTAL header line, blocks of 60 columns with names padded, the report's
// consensus marks as the line under each block.
void writeClustal(const ExportAlignment& a, std::ostream& out);

// Stockholm 1.0: header and score line as #=GF CC lines, one block, the consensus marks as a
// #=GC line, the column confidence (when there is one) as a #=GC line of digits, "//".
void writeStockholm(const ExportAlignment& a, std::ostream& out);

// Relaxed sequential PHYLIP: the counts line, then one line per row: name, blank, row.
void writePhylip(const ExportAlignment& a, std::ostream& out);

}  // namespace zorvi::exporting
