// The program's five windows, created in their fixed order and destroyed in reverse.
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

// The main window's companions, the program's other windows: minimizing the main window hides
// those of them that are shown, and restoring it brings those back.
class Companions : public QObject {
  public:
    Companions(QWidget* mainWindow, std::vector<QWidget*> windows);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void mainWindowStateChanged();

    QWidget* const mainWindow_;
    const std::vector<QWidget*> windows_;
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
    keywindows::TFormKey& FormKey() { return *formKey_; }
    keywindows::TFormPass& FormPass() { return *formPass_; }
    keywindows::TKeyChanger& KeyChanger() { return *keyChanger_; }
    TAboutBox& AboutBox() { return *aboutBox_; }

  private:
    // The main window's companions, and all five windows: the main window first, then its
    // companions, in the order of their creation.
    CompanionWindows companionWindows() const;
    std::vector<QWidget*> windows() const;

    qt::Desktop desktop_;
    std::unique_ptr<TForm1> form1_;
    std::unique_ptr<keywindows::TFormKey> formKey_;
    std::unique_ptr<keywindows::TFormPass> formPass_;
    std::unique_ptr<keywindows::TKeyChanger> keyChanger_;
    std::unique_ptr<TAboutBox> aboutBox_;
    std::unique_ptr<Companions> companions_;
};

}  // namespace app
