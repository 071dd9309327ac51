// Saving by rewriting the old file itself, for a file that must stay the same file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace fs {

// Rewrites the file open (and locked) as fd at path (absolute, links followed) with bytes,
// so that it keeps its links, owner and mount.  The space for the new bytes is reserved
// first, then the old bytes are kept on disk (KeptContents, recovery.h; when they cannot be,
// the save is refused and the file left alone) and in memory; on a failure the old bytes are
// written back and the kept ones go.  Raises FileError naming file; should even the
// write-back fail, the error says that the file may be damaged and names the kept file, which
// the next start of the program (or the next save of the file) puts back.
void rewriteInPlace(int fd, std::string_view bytes, const std::filesystem::path& path,
                    const std::filesystem::path& file);

// Reads the whole file open as fd from its start.  Raises FileError naming file.
std::string readWhole(int fd, const std::filesystem::path& file);

// Writes bytes over the file open as fd from its start, cuts it to their size and syncs it.
// Raises FileError naming file.
void overwrite(int fd, std::string_view bytes, const std::filesystem::path& file);

}  // namespace fs
