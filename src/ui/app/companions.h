// The main window's companions, the program's other windows: the setting, entry and change
// windows and the About box.  Each is made the first time it is needed, so that the start
// builds only the window the gate shows; once made, a window stays for the session.
#pragma once

#include "qt/desktop.h"
#include "ui/app/about.h"
#include "ui/keywindows/password_windows.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

namespace app {

class StartupGate;

class CompanionWindows : public QObject {
  public:
    CompanionWindows(const qt::Desktop& desktop, QWidget* mainWindow, StartupGate& gate);
    // Hidden first, the last made first; then deleted in reverse order of their making.
    ~CompanionWindows() override;
    CompanionWindows(const CompanionWindows&) = delete;
    CompanionWindows& operator=(const CompanionWindows&) = delete;

    // Each window, made at the first call.
    keywindows::TFormKey& formKey();
    keywindows::TFormPass& formPass();
    keywindows::TKeyChanger& keyChanger();
    TAboutBox& aboutBox();

    // The entry window when it has been made, otherwise null.
    keywindows::TFormPass* madeFormPass() const { return formPass_.get(); }
    // The windows made so far, in the order of their making.
    const std::vector<QWidget*>& made() const { return made_; }

  protected:
    // Minimizing the main window hides the companions that are shown; restoring it brings
    // those back.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // A window just made: the window rules every companion follows.
    void adopt(QWidget* window, bool overMainWindow, bool runsGate);
    void mainWindowStateChanged();

    const qt::Desktop& desktop_;
    QWidget* const mainWindow_;
    StartupGate& gate_;
    std::unique_ptr<keywindows::TFormKey> formKey_;
    std::unique_ptr<keywindows::TFormPass> formPass_;
    std::unique_ptr<keywindows::TKeyChanger> keyChanger_;
    std::unique_ptr<TAboutBox> aboutBox_;
    std::vector<QWidget*> made_;
    std::vector<QPointer<QWidget>> hiddenByMinimize_;
};

}  // namespace app
