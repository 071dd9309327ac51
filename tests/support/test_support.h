// Helpers shared by the GUI tests: typing into widgets and a desktop whose answers the test
// gives.  The toolkit-free helpers come with it.
#pragma once

#include "qt/desktop.h"
#include "support/core_support.h"
#include "ui/app/main_window.h"

#include <QWidget>

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

// Types text into a widget key by key, as a keyboard or an input method would: one key
// event per character (a surrogate pair is one character).
void typeText(QWidget* widget, const QString& text);

// Whether the busy cursor (qt::BusyCursor) was shown at some moment while action ran.  The
// action blocks the user-interface thread, so a second thread watches; the first time it sees
// the busy cursor it runs whenBusy, there, which may end what the action waits for.
bool busyWhile(const std::function<void()>& action, const std::function<void()>& whenBusy = {});

// Runs xdotool with these arguments on the test's X display; the test fails when it fails.
void xdotool(const QStringList& args);

// Clicks with the real mouse at a point of a widget: a mouse button (1 left, 3 right),
// `count` times 80 ms apart.
void realClick(QWidget* widget, QPoint at, int button = 1, int count = 1);

// A desktop that never opens a real box, dialog or program: questions take the queued
// answers in turn (and fail the test when none is left), everything is recorded.
struct FakeDesktop {
    explicit FakeDesktop(std::filesystem::path programFolder);
    FakeDesktop(const FakeDesktop&) = delete;
    FakeDesktop& operator=(const FakeDesktop&) = delete;

    qt::Desktop desktop;
    std::deque<qt::Answer> answers;
    std::vector<qt::Question> questions;
    QStringList errors;
    std::vector<qt::Notice> told;
    std::deque<QString> chosenFiles;  // an empty name cancels the dialog
    // The types chosen in dialogs of several types, in turn; the type offered when none is left.
    std::deque<int> chosenTypes;
    std::vector<qt::FileDialogRequest> dialogs;
    QStringList opened;
    // The user's documents folder as the desktop gives it; nothing is made there.
    QString documentsFolder = QStringLiteral("/home/テスト/文書/");
};

// True when any of the main window's five fields has its edited flag set.
bool anyFieldEdited(const app::TForm1& form);

}  // namespace testing_support
