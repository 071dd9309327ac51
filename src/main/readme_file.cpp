#include "main/readme_file.h"

#include <system_error>

std::filesystem::path readmeFile(const std::filesystem::path& executableFolder) {
    const std::filesystem::path beside = executableFolder / "Readme.txt";
    // The documentation folder as the build's install layout places it: relative to the
    // program folder, or absolute.
    const std::filesystem::path documented =
        (executableFolder / NORTEKA_DOCUMENTATION_FOLDER / "Readme.txt").lexically_normal();
    std::error_code error;
    if (!std::filesystem::exists(beside, error) && std::filesystem::exists(documented, error)) {
        return documented;
    }
    return beside;
}
