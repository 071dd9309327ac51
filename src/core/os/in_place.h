// Saving by rewriting the old file itself, for a file that must stay the same file.
#pragma once

#include <filesystem>
#include <string_view>

namespace os {

// Rewrites the file open (and locked) as fd with bytes, so that it keeps its links, owner
// and mount.  Its old bytes are kept in memory and the space for the new ones is reserved
// first; on a failure the old bytes are written back.  Raises FileError naming file; should
// even the write-back fail, the error says that the file may be damaged and names the file
// in the temporary folder that now holds the old contents.
void rewriteInPlace(int fd, std::string_view bytes, const std::filesystem::path& file);

}  // namespace os
