// The error every file operation raises: its message names the file and says, in Japanese,
// what the operating system reported.  Handlers let it end them; the window shows it.
#pragma once

#include "core/failure.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace fs {

class FileError : public core::Failure {
  public:
    // action: what was being done, in Japanese ("読み込めません" ...); error: the errno value.
    FileError(const std::filesystem::path& file, std::string_view action, int error);
    // The same with a reason of the program's own in place of the system's.
    FileError(const std::filesystem::path& file, std::string_view action, int error,
              std::string_view reason);
    // A message given whole, for failures that need more than a reason.
    FileError(std::string message, int error);

    int error() const { return error_; }

  private:
    int error_;
};

// What was being done, as the file code says it.
inline constexpr std::string_view kCannotOpen = "を開けません。";
inline constexpr std::string_view kCannotRead = "を読み込めません。";
inline constexpr std::string_view kCannotWrite = "に書き込めません。";
inline constexpr std::string_view kCannotCreate = "を作成できません。";

// The error for a FIFO, a device or a socket where a file is wanted (action as above): such
// a thing is looked at, never opened, so that opening it never waits.
FileError notRegularFile(const std::filesystem::path& file, std::string_view action);

// The operating system's reason for an errno value, in Japanese.
std::string reasonInJapanese(int error);

}  // namespace fs
