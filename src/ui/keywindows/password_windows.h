// The three password windows: entry (TFormPass), setting (TFormKey) and change
// (TKeyChanger).  None is owned by the main window, so they stay usable while it is disabled;
// closing one hides it.
#pragma once

#include "core/password/key_checker.h"
#include "core/password/keyfile.h"
#include "qt/desktop.h"
#include "qt/fields.h"
#include "qt/widgets.h"

#include <QEventLoop>
#include <QLabel>
#include <QWidget>

#include <optional>

namespace keywindows {

// What the password windows may do to the main window and its start-up key state.
class MainWindowLink {
  public:
    virtual ~MainWindowLink() = default;
    virtual QWidget* mainWindow() = 0;
    // Makes the main window the active window, which runs its activation handler.
    virtual void activateMainWindow() = 0;
    virtual void setMainKey(const password::Secret& key) = 0;
    virtual void setKeyPassed() = 0;
    // The right password was typed: the main window, which the gate disabled, takes input
    // again.
    virtual void unlockMainWindow() = 0;
    // A key file that cannot be read or makes no sense: the main window stays locked for good
    // and no password window may replace the key file.
    virtual void keyFileUnusable(const password::StoredKey& key) = 0;
    // False while the key file is unusable.
    virtual bool keyFileUsable() const = 0;
};

// A window that hides itself on a close request, handing the focus back to the main window
// when it was the active one.
class PasswordWindow : public QWidget {
    Q_OBJECT
  public:
    PasswordWindow(const qt::Desktop& desktop, MainWindowLink& main);

    void hideSelf();

  protected:
    void closeEvent(QCloseEvent* event) override;
    qt::CodePageLineEdit* passwordField(QRect place);
    // The password typed into field, once the user has confirmed the question with the
    // accepting answer; nothing when the field is empty, the answer is another, or the key
    // file cannot be used (an unreadable one is never replaced, and nothing is asked).
    std::optional<password::Secret> confirmedPassword(const qt::CodePageLineEdit* field,
                                                      const qt::Question& question,
                                                      qt::Answer accept);
    // Writes the key file for a typed password under a busy cursor; returns the line written.
    // The one place where the setting and change windows meet a missing key file: nothing is
    // written, and the error raised (missingKeyFileMessage) says where the key file belongs,
    // so the window stays open for the next try.
    password::Secret writeTypedKey(const password::Secret& typed);
    template <class Handler>
    qt::PushButton* button(const QString& text, QRect place, Handler handler);

    const qt::Desktop& desktop_;
    MainWindowLink& main_;
};

// The password entry window: no border, shown over the disabled main window.
class TFormPass : public PasswordWindow {
    Q_OBJECT
  public:
    TFormPass(const qt::Desktop& desktop, MainWindowLink& main);

    // Checks the typed password and returns with the answer, as a handler that blocks would.
    // The check runs on the checker's thread, however long the key file's iteration count
    // makes it, under the busy cursor, while a nested event loop keeps every window painting
    // and answering; the main window stays locked meanwhile.  Pressed again during a check it
    // does nothing.  Hiding this window (closing it), or the end of the program, ends the wait:
    // the answer is dropped and nothing is unlocked.
    void ButtonInputClick();
    const password::Secret& entryKey() const { return EntryKey; }
    // Whether ButtonInputClick is waiting for a check now.
    bool isChecking() const { return check_ != nullptr; }

    QLabel* Label1;                    // "enter the start-up password"
    qt::CodePageLineEdit* EditPassIn;  // the typed password
    qt::PushButton* ButtonInput;       // 入力: checks it

  protected:
    void hideEvent(QHideEvent* event) override;

  private:
    void FormCreate();

    // The check ButtonInputClick waits for.
    struct RunningCheck {
        password::KeyChecker::Ticket ticket = 0;
        QEventLoop loop;
        std::optional<password::CheckAnswer> answer;
        bool dropped = false;
    };
    // Checks the typed password against the stored key; nothing when the wait was ended
    // before the answer came.
    std::optional<bool> check(password::Secret typed);
    void answered(password::KeyChecker::Ticket ticket, const password::CheckAnswer& answer);
    void dropCheck();

    // The stored key as read when this window was created; wiped once the right password has
    // been typed.
    password::Secret EntryKey;
    RunningCheck* check_ = nullptr;  // while ButtonInputClick waits
    password::KeyChecker checker_;
};

// The password setting window.
class TFormKey : public PasswordWindow {
    Q_OBJECT
  public:
    TFormKey(const qt::Desktop& desktop, MainWindowLink& main);

    void ButtonSetClick();

    QLabel* Label1;                 // "please set the start-up password"
    qt::CodePageLineEdit* EditKey;  // the new password
    QLabel* Label2;                 // the 6-character rule
    QLabel* Label3;                 // the red warning never to forget it
    qt::PushButton* ButtonSet;      // 設定: writes the key file
};

// The password change window.
class TKeyChanger : public PasswordWindow {
    Q_OBJECT
  public:
    TKeyChanger(const qt::Desktop& desktop, MainWindowLink& main);

    void Button1Click();

    QLabel* Label1;                // the window's red heading
    QLabel* Label2;                // what to do
    qt::CodePageLineEdit* Editkc;  // the new password
    qt::PushButton* Button1;       // writes the key file
};

}  // namespace keywindows
