// Where the program's read-me is.
#pragma once

#include <filesystem>

// The read-me: the Readme.txt beside the executable (a build folder, a portable copy), else
// the one in the documentation folder an installed package keeps it in.  When neither is
// there, the one beside the executable, which the desktop then reports as missing.
std::filesystem::path readmeFile(const std::filesystem::path& executableFolder);
