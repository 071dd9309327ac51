#include "ui/keywindows/password_windows.h"

#include "core/failure.h"
#include "core/password/keyfile.h"
#include "qt/activation.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QScopeGuard>

namespace keywindows {
namespace {

const QColor kDarkBlue(0x00, 0x40, 0x80);

constexpr Qt::WindowFlags kDialogBorder =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;

// The window's background: a fixed colour, or the system window colour when none is given.
void prepareWindow(QWidget* w, const QString& caption, QPoint at, QSize client,
                   Qt::WindowFlags flags, const QColor& background = QColor()) {
    qt::setAccessibleRole(w, QAccessible::Dialog);
    w->setWindowFlags(flags);
    w->setWindowTitle(caption);
    w->setFixedSize(client);
    w->move(at);
    w->setAttribute(Qt::WA_QuitOnClose, false);
    w->setFont(qt::uiFont());
    if (!background.isValid()) {
        qt::useSystemWindowColours(w);
        return;
    }
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, background);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

}  // namespace

PasswordWindow::PasswordWindow(const qt::Desktop& desktop, MainWindowLink& main)
    : desktop_(desktop), main_(main) {}

void PasswordWindow::hideSelf() {
    // Right after a message box of this window closed, no window is active yet: the focus
    // was on its way back here.
    const bool wasActive = isActiveWindow() || QApplication::activeWindow() == nullptr;
    hide();
    QWidget* mainWindow = main_.mainWindow();
    if (wasActive && mainWindow->isVisible() && mainWindow->isEnabled()) {
        main_.activateMainWindow();
    }
}

void PasswordWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    hideSelf();
}

qt::CodePageLineEdit* PasswordWindow::passwordField(QRect place) {
    auto* field = new qt::CodePageLineEdit(this, password::kPasswordBytes);
    field->setGeometry(place);
    field->setEchoMode(QLineEdit::Password);
    // No input method composes in it: characters of a Japanese password are pasted.
    field->keepFromInputMethods();
    return field;
}

std::optional<password::Secret> PasswordWindow::confirmedPassword(const qt::CodePageLineEdit* field,
                                                                  const qt::Question& question,
                                                                  qt::Answer accept) {
    if (!main_.keyFileUsable()) {
        return std::nullopt;  // an unreadable key file is never replaced
    }
    password::Secret typed(field->bytes());
    if (typed.empty() || desktop_.ask(this, question) != accept) {
        return std::nullopt;
    }
    return typed;
}

password::Secret PasswordWindow::writeTypedKey(const password::Secret& typed) {
    std::optional<password::Secret> line;
    {
        const qt::BusyCursor busy;
        line = password::writeKeyFile(desktop_.programFolder, typed.view());
    }
    if (!line) {
        // Nothing is created: the user is told where the key file belongs.
        throw core::Failure(password::missingKeyFileMessage(desktop_.programFolder));
    }
    return std::move(*line);
}

template <class Handler>
qt::PushButton* PasswordWindow::button(const QString& text, QRect place, Handler handler) {
    auto* b = new qt::PushButton(text, this);
    b->setGeometry(place);
    connect(b, &QPushButton::clicked, this,
            [this, handler] { qt::runHandler(desktop_, this, handler); });
    return b;
}

TFormPass::TFormPass(const qt::Desktop& desktop, MainWindowLink& main)
    : PasswordWindow(desktop, main) {
    setObjectName(QStringLiteral("FormPass"));
    prepareWindow(this, QString(), {362, 213}, {189, 103}, Qt::Dialog | Qt::FramelessWindowHint,
                  kDarkBlue);
    Label1 = qt::label(this, QStringLiteral("起動用パスワードを入力して下さい"), {8, 8, 176, 12},
                       Qt::yellow);
    EditPassIn = passwordField({32, 32, 121, 20});
    setAccessibleName(QStringLiteral("起動用パスワードの入力"));
    setAccessibleDescription(Label1->text());
    EditPassIn->setAccessibleName(Label1->text());
    QPalette pal = EditPassIn->palette();
    pal.setColor(QPalette::Base, QColor(0xB3, 0xBB, 0xDD));
    pal.setColor(QPalette::Text, QColor(0xFF, 0x00, 0x80));
    EditPassIn->setPalette(pal);
    ButtonInput = button(QStringLiteral("入力"), {32, 64, 121, 25}, [this] { ButtonInputClick(); });
    setTabOrder(EditPassIn, ButtonInput);
    FormCreate();
}

void TFormPass::FormCreate() {
    const password::StoredKey key = password::ReadKeyFile(desktop_.programFolder);
    if (key.state == password::KeyState::Stored) {
        EntryKey = key.line;
    } else if (!key.message.empty()) {
        main_.keyFileUnusable(key);
    }
}

void TFormPass::ButtonInputClick() {
    if (!main_.keyFileUsable() || isChecking()) {
        return;  // no password can be checked against an unusable key file; one check at a time
    }
    const std::optional<bool> answer = check(password::Secret(EditPassIn->bytes()));
    if (!answer) {
        return;  // the wait was ended: nothing is unlocked, and the window was not answered
    }
    const bool matches = *answer;
    QWidget* mainWindow = main_.mainWindow();
    if (matches) {
        // Nothing needs the password or the stored key any more.
        EditPassIn->setText(QString());
        EntryKey.clear();
        main_.unlockMainWindow();
    }
    main_.setKeyPassed();
    // Showing the main window brings it to the front; when enabled it becomes the active
    // window, which runs the gate.  A wrong password leaves the main window disabled and
    // this window in front and active with its text.
    if (matches) {
        main_.activateMainWindow();
        hide();
    } else {
        mainWindow->raise();
        qt::activate(this);
    }
}

std::optional<bool> TFormPass::check(password::Secret typed) {
    RunningCheck running;
    check_ = &running;
    // However this ends, raised errors included: no answer comes any more, and the window
    // takes a new check.
    const auto done = qScopeGuard([this, &running] {
        checker_.drop(running.ticket);
        check_ = nullptr;
    });
    // The answer comes back to this thread as a queued call; a dropped check's never comes,
    // and one already queued goes with this window.
    running.ticket = checker_.start(
        std::move(typed), password::Secret(EntryKey),
        [this](password::KeyChecker::Ticket ticket, const password::CheckAnswer& answer) {
            QMetaObject::invokeMethod(
                this, [this, ticket, answer] { answered(ticket, answer); }, Qt::QueuedConnection);
        });
    {
        const qt::BusyCursor busy;  // lets the event loop run once: the answer may come there
        // QEventLoop::exec returns at once while the program is quitting (QCoreApplication::
        // exit ends every event loop, this one too); a quit() before exec would be lost.
        if (!running.dropped && !running.answer) {
            // Called from the delivery of posted events (a queued call, an accessibility
            // action), the events posted before this one would wait in the nested loop until
            // the next is posted: Qt's dispatcher sleeps until it is woken.
            QAbstractEventDispatcher::instance()->wakeUp();
            running.loop.exec();
        }
    }
    if (running.dropped || !running.answer) {
        return std::nullopt;
    }
    if (running.answer->error) {
        std::rethrow_exception(running.answer->error);
    }
    return running.answer->matches;
}

void TFormPass::answered(password::KeyChecker::Ticket ticket, const password::CheckAnswer& answer) {
    if (check_ == nullptr || check_->ticket != ticket || check_->dropped) {
        return;  // a check that was dropped
    }
    check_->answer = answer;
    check_->loop.quit();
}

void TFormPass::dropCheck() {
    if (check_ == nullptr || check_->dropped) {
        return;
    }
    check_->dropped = true;
    checker_.drop(check_->ticket);
    check_->loop.quit();
}

void TFormPass::hideEvent(QHideEvent* event) {
    PasswordWindow::hideEvent(event);
    // Hidden by the program or closed, not merely minimized along with the desktop's windows.
    if (isHidden()) {
        dropCheck();
    }
}

TFormKey::TFormKey(const qt::Desktop& desktop, MainWindowLink& main)
    : PasswordWindow(desktop, main) {
    setObjectName(QStringLiteral("FormKey"));
    prepareWindow(this, QStringLiteral("パスワードの設定"), {362, 213}, {205, 135}, kDialogBorder);
    // The labels' text is the palette's, like the background.
    Label1 = qt::label(this, QStringLiteral("起動用パスワードの設定をして下さい"), {8, 8, 188, 12},
                       QColor());
    EditKey = passwordField({40, 32, 121, 20});
    EditKey->setAccessibleName(Label1->text());
    Label2 =
        qt::label(this, QStringLiteral("パスワードは６文字以内です"), {32, 56, 145, 12}, QColor());
    Label3 = qt::label(this, QStringLiteral("パスワードは絶対に忘れないように！"), {8, 80, 193, 12},
                       Qt::red);
    Label3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    EditKey->setAccessibleDescription(Label2->text() + QStringLiteral("。") + Label3->text());
    setAccessibleDescription(Label1->text());
    ButtonSet = button(QStringLiteral("設定"), {40, 104, 121, 25}, [this] { ButtonSetClick(); });
    setTabOrder(EditKey, ButtonSet);
}

void TFormKey::ButtonSetClick() {
    auto typed = confirmedPassword(EditKey,
                                   {QStringLiteral("パスワードの設定を実行します。"),
                                    QStringLiteral("パスワードの設定"), qt::Buttons::OkCancel},
                                   qt::Answer::Ok);
    if (!typed) {
        return;
    }
    main_.setMainKey(writeTypedKey(*typed));
    EditKey->setText(QString());
    main_.setKeyPassed();
    hideSelf();
}

TKeyChanger::TKeyChanger(const qt::Desktop& desktop, MainWindowLink& main)
    : PasswordWindow(desktop, main) {
    setObjectName(QStringLiteral("KeyChanger"));
    // An ordinary window of its own with a dialog's border and a close box: not a dialog,
    // which the window manager would keep over the main window (Qt makes a dialog without
    // a parent transient for the program's whole group), covering New, Open, Save and 終了.
    prepareWindow(this, QString(), {362, 210}, {181, 130},
                  Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                      Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint,
                  kDarkBlue);
    Label1 = qt::label(this, QStringLiteral("パスワードの変更"), {32, 8, 105, 12}, Qt::red);
    Label1->setFont(qt::pixelFont(QStringLiteral("ＭＳ Ｐゴシック"), 12, true));
    Label1->setAlignment(Qt::AlignCenter);
    Label2 = qt::label(this,
                       QStringLiteral("新しいパスワードを入力して    ボタンをクリックして下さい。"),
                       {16, 32, 153, 25}, Qt::yellow);
    Label2->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label2->setWordWrap(true);
    Editkc = passwordField({24, 64, 129, 20});
    Editkc->setAccessibleName(QStringLiteral("新しいパスワード"));
    setAccessibleName(Label1->text());
    setAccessibleDescription(Label2->text().simplified().remove(QLatin1Char(' ')));
    Button1 =
        button(QStringLiteral("パスワードの変更"), {24, 96, 129, 25}, [this] { Button1Click(); });
    setTabOrder(Editkc, Button1);
}

void TKeyChanger::Button1Click() {
    auto typed = confirmedPassword(Editkc,
                                   {QStringLiteral("パスワードを変更します。よろしいですか？"),
                                    QStringLiteral("パスワードの変更"), qt::Buttons::YesNoCancel},
                                   qt::Answer::Yes);
    if (!typed) {
        return;
    }
    // The new password is asked for from the next start on: neither stored copy changes.
    writeTypedKey(*typed);
    Editkc->setText(QString());
    hideSelf();
}

}  // namespace keywindows
