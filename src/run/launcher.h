#pragma once
// Whether an MPI launcher or process manager started this process, judged from the environment.

#include <string_view>
#include <vector>

namespace zorvi {

// True when any of these environment entries ("NAME=value" or a bare name) is one that a
// launcher or process manager sets for the processes it starts. Errs towards true.
bool launcherEnvironment(const std::vector<std::string_view>& entries);

// launcherEnvironment over the environment of this process.
bool startedByLauncher();

}  // namespace zorvi
