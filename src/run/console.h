#pragma once
// Standard output, line by line: every line is ended and flushed as it is written, so the
// output of several ranks and of the launcher never mixes inside a line.

#include <string>
#include <string_view>

namespace zorvi {

// Writes `text` and a line feed to standard output and flushes it.
void say(std::string_view text);

// From now on say() writes to standard error, each line after `prefix`: for a driver whose
// standard output carries its result. The stages only say something when they fail.
void sayOnStandardError(std::string prefix);

// Waits, at most a second, until whatever reads standard output (a pipe of the MPI launcher)
// has taken every byte written so far; a run ended at once by MPI_Abort would lose them else.
void awaitOutputRead();

}  // namespace zorvi
