// The window 「データベースのパスワード」: the password of a KeePass database, asked twice for a
// new database ("パスワード" and "確認") and once to open one.  Unlike the start-up password it
// may be of any length and hold any character: it is the UTF-8 of what is typed or pasted.
// The fields are masked, keep input methods out (as the start-up password's do), and are
// emptied whenever the window closes.  OK is the default button (Enter); for a new database
// it stays disabled until both fields hold the same, not empty, password.
#pragma once

#include "core/password/secret.h"
#include "qt/tool_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <optional>

namespace keywindows {

enum class DatabasePasswordMode {
    New,   // a database to write: the password twice
    Open,  // a database to read: the password once
};

inline const QString kWrongDatabasePassword =
    QStringLiteral("パスワードが違うか、ファイルが壊れています。");

class DatabasePasswordWindow : public qt::ToolWindow {
    Q_OBJECT
  public:
    DatabasePasswordWindow(const qt::Desktop& desktop, QWidget* mainWindow,
                           DatabasePasswordMode mode);

    // Shows the window, its fields empty and the focus in the first; after a password that
    // did not open the database, with the line that says so.
    void present() override;
    void setWrongPassword(bool wrong);

    // The password taken by OK; nothing before, or after Cancel.  Taking it empties it.
    std::optional<password::Secret> takePassword() { return std::exchange(password_, {}); }

    QLabel* LabelPrompt;        // what to type
    QLabel* LabelPassword;      // "パスワード(&P):"
    QLineEdit* EditPassword;    // the password, masked
    QLabel* LabelConfirm;       // "確認(&C):", a new database's only
    QLineEdit* EditConfirm;     // the password again; nullptr to open a database
    QLabel* LabelStatus;        // the wrong password, or confirmation that differs
    QPushButton* ButtonOk;      // the default button
    QPushButton* ButtonCancel;  // gives nothing

  protected:
    void hideEvent(QHideEvent* event) override;

  private:
    QLineEdit* passwordField(QRect place, const QString& name);
    void fieldsChanged();
    void take();
    // Overwrites what the fields hold and empties them.
    void wipeFields();

    DatabasePasswordMode mode_;
    bool wrong_ = false;
    std::optional<password::Secret> password_;
};

// Asks for the password of a database in the window, modal over parent, and waits: the
// password's UTF-8 bytes, or nothing when the user cancelled.  afterWrongPassword: the line
// that the last password did not open the database is shown.
std::optional<password::Secret> askDatabasePassword(QWidget* parent, const qt::Desktop& desktop,
                                                    DatabasePasswordMode mode,
                                                    bool afterWrongPassword = false);

}  // namespace keywindows
