/*
 * Sets up the three password windows at fixed positions and sizes through prepareWindow, which the
 * constructors call before the windows are shown. The entry window also reads the stored key while
 * it is being constructed. All three keep a reference to the Desktop, which must therefore outlive
 * them.
 */
#include "password/password_windows.h"

#include "password/keyfile.h"
#include "platform/widgets.h"

namespace password {
namespace {

void prepareWindow(QWidget* w, const QString& caption, QPoint at, QSize client,
                   Qt::WindowFlags flags) {
    w->setWindowFlags(flags);
    w->setWindowTitle(caption);
    w->setFixedSize(client);
    w->move(at);
    // Closing one of these windows must not count as closing the application's last window.
    w->setAttribute(Qt::WA_QuitOnClose, false);
}

// CustomizeWindowHint turns off the default title bar buttons; TKeyChanger adds the close button
// back.
constexpr Qt::WindowFlags kDialogBorder =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;

}  // namespace

TFormPass::TFormPass(const platform::Desktop& desktop) : desktop_(desktop) {
    prepareWindow(this, QString(), {362, 213}, {189, 103}, Qt::Dialog | Qt::FramelessWindowHint);
    FormCreate();
}

void TFormPass::FormCreate() {
    platform::runHandler(desktop_, this,
                         [this] { EntryKey = ReadKeyFile(desktop_.programFolder); });
}

TFormKey::TFormKey(const platform::Desktop& desktop) : desktop_(desktop) {
    prepareWindow(this, QStringLiteral("パスワードの設定"), {362, 213}, {205, 135}, kDialogBorder);
}

TKeyChanger::TKeyChanger(const platform::Desktop& desktop) : desktop_(desktop) {
    prepareWindow(this, QString(), {362, 210}, {181, 130},
                  kDialogBorder | Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint);
}

}  // namespace password
