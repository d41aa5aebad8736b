#pragma once
// Standard output, line by line: every line is ended and flushed as it is written, so the
// output of several ranks and of the launcher never mixes inside a line.

#include <string_view>

namespace zorvi {

// Writes `text` and a line feed to standard output and flushes it.
void say(std::string_view text);

}  // namespace zorvi
