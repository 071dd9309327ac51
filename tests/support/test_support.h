// Helpers shared by the tests: temporary folders and a desktop whose answers the test gives.
#pragma once

#include "platform/desktop.h"

#include <QWidget>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// Types text into a widget key by key, as a keyboard or an input method would: one key
// event per character (a surrogate pair is one character).
void typeText(QWidget* widget, const QString& text);

void writeBytes(const std::filesystem::path& file, const std::string& bytes);
std::string readBytes(const std::filesystem::path& file);

// A desktop that never opens a real box, dialog or program: questions take the queued
// answers in turn (and fail the test when none is left), everything is recorded.
struct FakeDesktop {
    explicit FakeDesktop(std::filesystem::path programFolder);
    FakeDesktop(const FakeDesktop&) = delete;
    FakeDesktop& operator=(const FakeDesktop&) = delete;

    platform::Desktop desktop;
    std::deque<platform::Answer> answers;
    std::vector<platform::Question> questions;
    QStringList errors;
    std::deque<QString> chosenFiles;  // an empty name cancels the dialog
    std::vector<platform::FileDialogRequest> dialogs;
    QStringList opened;
};

}  // namespace testing_support
