#pragma once
// Checks of the report name made before the work starts, so that a run never overwrites its
// own input and never computes for hours a report it cannot write.

#include <string>

namespace zorvi {

// Whether the two names reach the same file: the same name, "./x", a symbolic or a hard link.
// False when either does not exist.
bool sameFile(const std::string& a, const std::string& b);

// Whether file_msa names the same file as file_seq (the same name, or a link to it); rank 0
// has then printed the usage text and the reason. Every rank comes to the same answer.
bool reportWouldReplaceInput();

// On rank 0: whether the report cannot be created under file_msa (its folder missing or not
// writable, a folder at the name, or a name longer than the folder allows); the message has
// then been printed. Nothing is left behind and an existing report is not touched. Other ranks
// always answer false.
bool reportCannotBeCreated();

}  // namespace zorvi
