#pragma once
// Replacing a file as a whole: the new content goes to a temporary file beside it, which is
// synced and then renamed over the name, so a reader sees the old file or the whole new one,
// never a part of either, and a failed write leaves the old file as it was. Should an interrupt,
// a termination or a hang-up end the process meanwhile, the temporary file is removed first.

#include <functional>
#include <string>
#include <string_view>

namespace zorvi {

enum class ReplaceResult {
  kReplaced,    // the name now holds the whole new content
  kNotCreated,  // no file can be made there (folder missing or not writable, a folder at the
                //  name, a name longer than the folder allows)
  kNotWritten,  // writing, syncing or renaming failed; the temporary file is gone again
};

// Writes `content` under `path` in one step, as above.
ReplaceResult replaceFile(const std::string& path, std::string_view content);

// The same for content made a piece at a time, so that a large file need not be held whole:
// `produce` hands its pieces in order to the writer it is given, which returns false once a write
// has failed, and returns false itself if it stopped for that (or could not make its content).
using PieceWriter = std::function<bool(std::string_view)>;
ReplaceResult replaceFileInPieces(const std::string& path,
                                  const std::function<bool(const PieceWriter&)>& produce);

// Whether replaceFile could create its file for `path`; leaves nothing behind.
bool canCreateFile(const std::string& path);

}  // namespace zorvi
