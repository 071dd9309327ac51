/*
 * Puts the text and the hint into one QMimeData object, so that a single setMimeData call
 * publishes them together.
 */
#include "platform/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace platform {

void copySecretText(const QString& text) {
    auto* mime = new QMimeData;  // the clipboard takes ownership
    mime->setText(text);
    mime->setData(QString::fromLatin1(kPasswordManagerHint), QByteArrayLiteral("secret"));
    QGuiApplication::clipboard()->setMimeData(mime);
}

}  // namespace platform
