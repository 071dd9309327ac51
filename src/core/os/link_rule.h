// Which symbolic links a save follows: the user's own and those of the folder's owner.
#pragma once

#include <filesystem>

namespace os {

// The folder a path's file is in ("." for a bare name).
std::filesystem::path folderOf(const std::filesystem::path& file);

// The file a save really writes: symbolic links are followed, so that they stay, but only
// links owned by the user or by their folder's owner.  Anyone may put a link into a shared
// folder such as /tmp; following one would let its maker choose where the passwords go.
// Raises FileError for a link of someone else's, a loop, or a link that cannot be read.
std::filesystem::path followLinks(const std::filesystem::path& file);

}  // namespace os
