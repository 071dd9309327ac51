// The program's five windows: the main window, made first, and its companions, each made when
// first needed; destroyed in reverse.
#pragma once

#include "qt/desktop.h"
#include "ui/app/companions.h"
#include "ui/app/main_window.h"

#include <memory>

namespace app {

// Puts the files that in-place saves killed in the middle left partly written back as they
// were, or clears away what those saves kept, and tells the user what was done (nothing when
// there was nothing to do).  The start runs it before it reads the key file.
void recoverInterruptedSaves(const qt::Desktop& desktop);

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
