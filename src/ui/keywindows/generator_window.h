// The password generator 「パスワードの生成」: shows a new password made with its settings
// (length, classes of characters, whether the look-alikes are left out), its strength in
// bits, and makes another on request.  Enter (its default button) hands the password to the
// main window and closes; Esc closes without a change.  The settings last as long as the
// window, the program's session.
#pragma once

#include "core/password/generator.h"
#include "core/password/secret.h"
#include "qt/fields.h"
#include "qt/tool_window.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <functional>

namespace keywindows {

// What the generator needs from the main window: puts the password into its password field.
// False when it did not (the user kept what the field held): the window then stays open.
using UsePassword = std::function<bool(const password::Secret& password)>;

class GeneratorWindow : public qt::ToolWindow {
    Q_OBJECT
  public:
    GeneratorWindow(const qt::Desktop& desktop, QWidget* mainWindow, UsePassword use,
                    password::RandomBytes random = crypto::secureRandomBytes);
    ~GeneratorWindow() override;

    // Shows the window with a new password made with the current settings.
    void present() override;
    // Makes a new password with the settings the controls show.
    void generate();
    // Hands the password to the main window and closes when it was taken.
    void usePassword();

    const password::GeneratorSettings& settings() const { return settings_; }
    const password::Secret& password() const { return password_; }

    qt::CodePageLineEdit* EditPassword;  // the password, read-only
    QLabel* LabelStrength;               // its strength in bits
    QLabel* LabelLength;                 // "文字数"
    QSpinBox* SpinLength;                // 8 to 64
    QCheckBox* CheckUpper;               // A to Z
    QCheckBox* CheckLower;               // a to z
    QCheckBox* CheckDigits;              // 0 to 9
    QCheckBox* CheckSymbols;             // the symbols sign-up forms take
    QCheckBox* CheckLookAlikes;          // leaves out 0 O o 1 l I |
    QPushButton* ButtonNew;              // makes another
    QPushButton* ButtonUse;              // the default button: uses it
    QPushButton* ButtonCancel;           // closes without a change

  protected:
    void hideEvent(QHideEvent* event) override;

  private:
    password::GeneratorSettings shownSettings() const;
    // Makes a new password when the controls show other settings than it was made with.
    void settingsChanged();
    void showPassword();
    void forget();

    UsePassword use_;
    password::RandomBytes random_;
    password::GeneratorSettings settings_;
    password::Secret password_;
};

}  // namespace keywindows
