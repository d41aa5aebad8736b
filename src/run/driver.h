#pragma once
// The run driver: the whole run of one process.

namespace zorvi {

// Starts MPI when a launcher started the process, checks the command line, counts the input,
// seeds the generator, prints the banner and dispatches to the single-sequence run or to the
// LCS stage and the generation loop.
// Returns 0 after a completed run and -1 after a failure.
int runDriver(int argc, char** argv);

}  // namespace zorvi
