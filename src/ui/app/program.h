// The program's five windows: the main window, made first, and its companions, each made when
// first needed; destroyed in reverse.
#pragma once

#include "qt/desktop.h"
#include "ui/app/about.h"
#include "ui/app/main_window.h"
#include "ui/keywindows/password_windows.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

namespace app {

// Puts the files that in-place saves killed in the middle left partly written back as they
// were, or clears away what those saves kept, and tells the user what was done (nothing when
// there was nothing to do).  The start runs it before it reads the key file.
void recoverInterruptedSaves(const qt::Desktop& desktop);

// The main window's companions, the program's other windows: the setting, entry and change
// windows and the About box.  Each is made the first time it is needed, so that the start
// builds only the window the gate shows; once made, a window stays for the session.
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

class Program {
  public:
    explicit Program(qt::Desktop desktop);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Shows the main window, which runs its activation handler, the start-up gate.
    void start();

    qt::Desktop& desktop() { return desktop_; }
    TForm1& Form1() { return *form1_; }
    // The companions, each made at its first call if the program has not made it yet.
    keywindows::TFormKey& FormKey() { return companions_->formKey(); }
    keywindows::TFormPass& FormPass() { return companions_->formPass(); }
    keywindows::TKeyChanger& KeyChanger() { return companions_->keyChanger(); }
    TAboutBox& AboutBox() { return companions_->aboutBox(); }
    const CompanionWindows& companions() const { return *companions_; }

  private:
    qt::Desktop desktop_;
    std::unique_ptr<TForm1> form1_;
    std::unique_ptr<CompanionWindows> companions_;
};

}  // namespace app
