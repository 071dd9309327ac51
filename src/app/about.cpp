/*
 * Sets up a modal dialog of fixed size that keeps a reference to the caller's desktop, which must
 * outlive it.
 */
#include "app/about.h"

namespace app {

TAboutBox::TAboutBox(const platform::Desktop& desktop) : desktop_(desktop) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint);
    setWindowTitle(QStringLiteral("バージョン情報"));
    setFixedSize(335, 196);
    move(250, 168);
    setModal(true);
    // Closing this box must not end the application.
    setAttribute(Qt::WA_QuitOnClose, false);
}

}  // namespace app
