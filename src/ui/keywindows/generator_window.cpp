/*
 * Runs a dialog that makes passwords from a length and a choice of character kinds and hands the
 * accepted one to a callback. Opening the window, a real change of a setting and the button for
 * another password all lead to generate(), which copies the controls into settings_ and then
 * replaces password_. The text field only displays password_; what the callback receives is
 * password_ itself. Hiding the window for good or destroying it clears both, so each present()
 * starts with a new password.
 */
#include "ui/keywindows/generator_window.h"

#include "qt/desktop.h"
#include "qt/widgets.h"

#include <QFontDatabase>
#include <QHideEvent>

#include <cmath>

namespace keywindows {

GeneratorWindow::GeneratorWindow(const qt::Desktop& desktop, QWidget* mainWindow, UsePassword use,
                                 password::RandomBytes random)
    : qt::ToolWindow(desktop, mainWindow, QStringLiteral("GeneratorWindow"),
                     QStringLiteral("パスワードの生成"), {362, 213}, {260, 202}),
      use_(std::move(use)),
      random_(std::move(random)) {
    EditPassword = new qt::CodePageLineEdit(this);
    EditPassword->setGeometry(8, 8, 244, 22);
    EditPassword->keepSelectionPrivate();
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPixelSize(13);
    EditPassword->setFont(fixed);
    EditPassword->setAccessibleName(QStringLiteral("生成したパスワード"));

    LabelStrength = qt::label(this, QString(), {8, 34, 244, 14}, QColor());

    LabelLength = qt::label(this, QStringLiteral("文字数(&N):"), {8, 58, 80, 20}, QColor());
    SpinLength = new QSpinBox(this);
    SpinLength->setGeometry(92, 58, 64, 20);
    // Set before the value is filled in: a new QSpinBox goes from 0 to 99 and would cut a value
    // outside its range.
    SpinLength->setRange(password::kShortestGenerated, password::kLongestGenerated);
    SpinLength->setAccessibleName(QStringLiteral("文字数"));
    LabelLength->setBuddy(SpinLength);

    // The accessible name is passed apart from the text, so that a screen reader need not say the
    // samples and the shortcut key.
    const auto check = [this](const QString& text, QRect place, const QString& name) {
        auto* box = new QCheckBox(text, this);
        box->setGeometry(place);
        box->setAccessibleName(name);
        return box;
    };
    CheckUpper =
        check(QStringLiteral("英大文字 A-Z(&U)"), {8, 84, 120, 20}, QStringLiteral("英大文字"));
    CheckLower =
        check(QStringLiteral("英小文字 a-z(&L)"), {132, 84, 120, 20}, QStringLiteral("英小文字"));
    CheckDigits = check(QStringLiteral("数字 0-9(&D)"), {8, 108, 120, 20}, QStringLiteral("数字"));
    CheckSymbols =
        check(QStringLiteral("記号 !#$%…(&S)"), {132, 108, 120, 20}, QStringLiteral("記号"));
    // The box's text has room for a few symbols only; the tooltip and the description take the
    // full set from the generator's own constant and so stay in step with it.
    CheckSymbols->setToolTip(
        QString::fromLatin1(password::kSymbols.data(), password::kSymbols.size()));
    CheckSymbols->setAccessibleDescription(
        QStringLiteral("次の記号: ") +
        QString::fromLatin1(password::kSymbols.data(), password::kSymbols.size()));
    CheckLookAlikes = check(QStringLiteral("紛らわしい文字を除く(&X)"), {8, 132, 244, 20},
                            QStringLiteral("紛らわしい文字を除く"));
    CheckLookAlikes->setAccessibleDescription(
        QStringLiteral("次の文字を使いません: 0 O o 1 l I |"));
    CheckLookAlikes->setToolTip(QStringLiteral("0 O o 1 l I |"));

    ButtonNew = new QPushButton(QStringLiteral("別のパスワード(&R)"), this);
    ButtonNew->setGeometry(8, 169, 100, 25);
    ButtonNew->setAccessibleName(QStringLiteral("別のパスワード"));  // said without its key
    // Without auto-default this button does not become the default when it has the focus, so Enter
    // stays with ButtonUse.
    ButtonNew->setAutoDefault(false);
    ButtonUse = new QPushButton(QStringLiteral("使用"), this);
    ButtonUse->setGeometry(116, 169, 64, 25);
    ButtonUse->setDefault(true);
    ButtonUse->setAccessibleDescription(QStringLiteral("パスワード欄に入れて閉じます"));
    ButtonCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    ButtonCancel->setGeometry(188, 169, 64, 25);
    ButtonCancel->setAutoDefault(false);

    // The controls are filled before their signals are connected, so this generates nothing; the
    // first password is made in present().
    SpinLength->setValue(settings_.length);
    CheckUpper->setChecked(settings_.upper);
    CheckLower->setChecked(settings_.lower);
    CheckDigits->setChecked(settings_.digits);
    CheckSymbols->setChecked(settings_.symbols);
    CheckLookAlikes->setChecked(settings_.noLookAlikes);

    setTabOrder(EditPassword, SpinLength);
    setTabOrder(SpinLength, CheckUpper);
    setTabOrder(CheckUpper, CheckLower);
    setTabOrder(CheckLower, CheckDigits);
    setTabOrder(CheckDigits, CheckSymbols);
    setTabOrder(CheckSymbols, CheckLookAlikes);
    setTabOrder(CheckLookAlikes, ButtonNew);
    setTabOrder(ButtonNew, ButtonUse);
    setTabOrder(ButtonUse, ButtonCancel);

    // The spin box repeats its value when Enter is pressed in it: only a real change makes
    // a new password, so Enter uses the one shown.
    connect(SpinLength, &QSpinBox::valueChanged, this,
            [this] { run([this] { settingsChanged(); }); });
    for (QCheckBox* box : {CheckUpper, CheckLower, CheckDigits, CheckSymbols, CheckLookAlikes}) {
        connect(box, &QCheckBox::toggled, this, [this] { run([this] { settingsChanged(); }); });
    }
    connect(ButtonNew, &QPushButton::clicked, this, [this] { run([this] { generate(); }); });
    connect(ButtonUse, &QPushButton::clicked, this, [this] { run([this] { usePassword(); }); });
    // Cancel needs no clearing of its own: reject() hides the window, and hideEvent() forgets the
    // password.
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The field is a child widget, deleted only after this body, so it can still be emptied here. A
// hide during the base class's destruction would no longer reach this class's hideEvent().
GeneratorWindow::~GeneratorWindow() {
    forget();
}

void GeneratorWindow::present() {
    run([this] { generate(); });
    ButtonUse->setFocus();
    qt::ToolWindow::present();
}

// The values are matched to the members of GeneratorSettings by position; two of the five bools
// exchanged would still compile.
password::GeneratorSettings GeneratorWindow::shownSettings() const {
    return {SpinLength->value(),      CheckUpper->isChecked(),   CheckLower->isChecked(),
            CheckDigits->isChecked(), CheckSymbols->isChecked(), CheckLookAlikes->isChecked()};
}

void GeneratorWindow::settingsChanged() {
    if (shownSettings() != settings_) {
        generate();
    }
}

void GeneratorWindow::generate() {
    // Stored even when unusable. If the last kind is unchecked and checked again, the second
    // change then differs from settings_ and makes a password; had the old settings been kept,
    // they would compare equal and the window would stay without one.
    settings_ = shownSettings();
    if (!password::usable(settings_)) {
        forget();
        LabelStrength->setText(QStringLiteral("文字の種類を一つ以上選んでください"));
        ButtonUse->setEnabled(false);
        return;
    }
    password_ = password::generatePassword(settings_, random_);
    showPassword();
    // Rounded down, so the strength is not overstated: 95.8 is shown as 95.
    LabelStrength->setText(
        QStringLiteral("強度: %1 ビット")
            .arg(static_cast<int>(std::floor(password::strengthBits(settings_)))));
    ButtonUse->setEnabled(true);
}

void GeneratorWindow::usePassword() {
    // An empty password never reaches the callback. When the callback returns false, the window
    // stays open with the same password; when it returns true, accept() hides the window and
    // clears password_, so the callback must have taken what it needs by then.
    if (password_.empty() || !use_(password_)) {
        return;
    }
    accept();
}

void GeneratorWindow::showPassword() {
    EditPassword->setBytes(std::string(password_.view()));
    EditPassword->setReadOnly(true);  // setBytes makes it editable again
}

void GeneratorWindow::forget() {
    // Cleared first, because showPassword() copies password_ into the field; the other way round
    // the old text would stay there. The strength line and ButtonUse are left as they are until
    // the next generate().
    password_.clear();
    showPassword();
}

void GeneratorWindow::hideEvent(QHideEvent* event) {
    qt::ToolWindow::hideEvent(event);
    // Closed, not merely minimized with the desktop's windows: nothing keeps the password.
    if (isHidden()) {
        forget();
    }
}

}  // namespace keywindows
