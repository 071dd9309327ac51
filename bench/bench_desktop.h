// What the benchmarks that run the program in this process share: the application on the
// offscreen platform and a desktop whose every answer the benchmark gives.
#pragma once

#include "qt/desktop.h"
#include "qt/widgets.h"

#include <stdlib.h>

#include <QApplication>

#include <filesystem>
#include <functional>
#include <optional>

namespace bench {

// Chooses the offscreen platform for the application made next, and prints no message: the
// offscreen platform's notes (it cannot raise windows) are not results.
struct QuietOffscreenPlatform {
    QuietOffscreenPlatform() {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
};

// The program's application on the quiet offscreen platform, set up as the program sets up
// its own, for as long as it lives.
class OffscreenApplication : private QuietOffscreenPlatform {
  public:
    explicit OffscreenApplication(char* name) : argv_{name, nullptr} {
        qt::prepareApplication(application_);
    }

  private:
    int argc_ = 1;
    char* argv_[2];
    QApplication application_{argc_, argv_};
};

// A desktop whose questions are answered No, whose file dialogs choose `file`, that opens
// nothing and hands its error messages to showError; its program folder is `folder`.
inline qt::Desktop scriptedDesktop(const std::filesystem::path& folder,
                                   const std::filesystem::path& file,
                                   std::function<void(const QString& message)> showError) {
    qt::Desktop desktop;
    desktop.ask = [](QWidget*, const qt::Question&) { return qt::Answer::No; };
    desktop.showError = [showError = std::move(showError)](QWidget*, const QString& message) {
        showError(message);
    };
    desktop.chooseFile = [file](QWidget*, const qt::FileDialogRequest&) {
        return std::optional<qt::ChosenFile>({QString::fromStdString(file.string()), 0});
    };
    desktop.shellOpen = [](const QString&) {};
    desktop.programFolder = folder;
    desktop.documentsFolder = [folder] { return QString::fromStdString(folder.string() + "/"); };
    return desktop;
}

}  // namespace bench
