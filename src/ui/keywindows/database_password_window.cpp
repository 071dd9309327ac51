#include "ui/keywindows/database_password_window.h"

#include "qt/widgets.h"

#include <QByteArray>
#include <QHideEvent>

#include <algorithm>

namespace keywindows {
namespace {

// Overwrites the characters of a field's text where the field keeps them, then empties it.
// The field's text shares its buffer with the copy text() gives, so the field's own buffer
// is the one overwritten.  A text the program put from a literal lives in read-only memory
// and is no typed password: it is only dropped.
void wipeField(QLineEdit* field) {
    if (field == nullptr) {
        return;
    }
    QString text = field->text();
    if (!text.isEmpty() && text.data_ptr().isMutable()) {
        auto* characters = const_cast<QChar*>(text.constData());
        std::fill(characters, characters + text.size(), QChar(u'\0'));
    }
    field->setText(QString());
}

// The UTF-8 bytes of a field's text, whose conversion is overwritten once copied.
password::Secret utf8Of(const QLineEdit* field) {
    QByteArray utf8 = field->text().toUtf8();
    password::Secret secret(
        std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    password::wipe(std::span(reinterpret_cast<unsigned char*>(utf8.data()),
                             static_cast<std::size_t>(utf8.size())));
    return secret;
}

}  // namespace

DatabasePasswordWindow::DatabasePasswordWindow(const qt::Desktop& desktop, QWidget* mainWindow,
                                               DatabasePasswordMode mode)
    : qt::ToolWindow(desktop, mainWindow, QStringLiteral("DatabasePasswordWindow"),
                     QStringLiteral("データベースのパスワード"), {362, 213},
                     {300, mode == DatabasePasswordMode::New ? 144 : 118}),
      mode_(mode) {
    const bool isNew = mode == DatabasePasswordMode::New;
    LabelPrompt = qt::label(this,
                            isNew ? QStringLiteral("新しいパスワードを二度入力してください。")
                                  : QStringLiteral("データベースのパスワードを入力してください。"),
                            {8, 8, 284, 14}, QColor());
    setAccessibleDescription(LabelPrompt->text());
    LabelPassword = qt::label(this, QStringLiteral("パスワード(&P):"), {8, 32, 80, 20}, QColor());
    EditPassword = passwordField({92, 32, 200, 20}, QStringLiteral("パスワード"));
    LabelPassword->setBuddy(EditPassword);
    int y = 58;
    LabelConfirm = nullptr;
    EditConfirm = nullptr;
    if (isNew) {
        LabelConfirm = qt::label(this, QStringLiteral("確認(&C):"), {8, y, 80, 20}, QColor());
        EditConfirm = passwordField({92, y, 200, 20}, QStringLiteral("確認"));
        EditConfirm->setAccessibleDescription(QStringLiteral("同じパスワードをもう一度"));
        LabelConfirm->setBuddy(EditConfirm);
        y += 26;
    }
    LabelStatus = qt::label(this, QString(), {8, y, 284, 14}, Qt::red);
    y += 26;
    ButtonOk = new QPushButton(QStringLiteral("OK"), this);
    ButtonOk->setGeometry(140, y, 72, 25);
    ButtonOk->setDefault(true);
    ButtonCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    ButtonCancel->setGeometry(220, y, 72, 25);
    ButtonCancel->setAutoDefault(false);

    if (EditConfirm != nullptr) {
        setTabOrder(EditPassword, EditConfirm);
        setTabOrder(EditConfirm, ButtonOk);
    } else {
        setTabOrder(EditPassword, ButtonOk);
    }
    setTabOrder(ButtonOk, ButtonCancel);

    for (QLineEdit* field : {EditPassword, EditConfirm}) {
        if (field != nullptr) {
            connect(field, &QLineEdit::textChanged, this, [this] { fieldsChanged(); });
        }
    }
    connect(ButtonOk, &QPushButton::clicked, this, [this] { take(); });
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    fieldsChanged();
}

QLineEdit* DatabasePasswordWindow::passwordField(QRect place, const QString& name) {
    auto* field = new QLineEdit(this);
    field->setGeometry(place);
    field->setAccessibleName(name);
    // Masked, and neither copied nor dragged out (a password field gives nothing away); the
    // hints after the echo mode, which resets them: no input method composes in it, as in the
    // start-up password's fields.  Pasting stays.
    field->setEchoMode(QLineEdit::Password);
    field->setInputMethodHints(field->inputMethodHints() | Qt::ImhHiddenText |
                               Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                               Qt::ImhNoAutoUppercase);
    return field;
}

void DatabasePasswordWindow::present() {
    password_.reset();
    wipeFields();
    EditPassword->setFocus();
    qt::ToolWindow::present();
}

void DatabasePasswordWindow::setWrongPassword(bool wrong) {
    wrong_ = wrong;
    fieldsChanged();
}

void DatabasePasswordWindow::fieldsChanged() {
    if (EditConfirm == nullptr) {
        LabelStatus->setText(wrong_ ? kWrongDatabasePassword : QString());
        ButtonOk->setEnabled(true);  // an empty password opens a database that has none
        return;
    }
    const QString first = EditPassword->text();
    const QString second = EditConfirm->text();
    const bool same = first == second;
    LabelStatus->setText(!second.isEmpty() && !same
                             ? QStringLiteral("確認のパスワードが一致しません。")
                             : QString());
    ButtonOk->setEnabled(same && !first.isEmpty());
}

void DatabasePasswordWindow::take() {
    if (!ButtonOk->isEnabled()) {
        return;
    }
    password_ = utf8Of(EditPassword);
    accept();  // hiding empties the fields
}

void DatabasePasswordWindow::wipeFields() {
    wipeField(EditPassword);
    wipeField(EditConfirm);
}

void DatabasePasswordWindow::hideEvent(QHideEvent* event) {
    qt::ToolWindow::hideEvent(event);
    // Closed, not merely minimized with the desktop's windows: nothing keeps the password.
    if (isHidden()) {
        wipeFields();
    }
}

std::optional<password::Secret> askDatabasePassword(QWidget* parent, const qt::Desktop& desktop,
                                                    DatabasePasswordMode mode,
                                                    bool afterWrongPassword) {
    DatabasePasswordWindow window(desktop, parent, mode);
    window.setWrongPassword(afterWrongPassword);
    window.present();
    if (window.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return window.takePassword();
}

}  // namespace keywindows
