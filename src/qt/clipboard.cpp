/*
 * Puts text on the clipboard with a secrecy hint beside it. The scope object only notes changes
 * while it lives; its destructor then replaces the changed contents with a marked copy, or clears
 * the selection if it is private.
 */
#include "qt/clipboard.h"

#include <QGuiApplication>
#include <QMimeData>

namespace qt {
namespace {

// Gives an unmarked text on the clipboard the secret mark.
void markCurrent(QClipboard::Mode mode) {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData(mode);
    // Text that already has the mark is left alone. Otherwise the replacement carries only plain
    // text, so other formats such as HTML are dropped.
    if (mime != nullptr && mime->hasText() &&
        !mime->hasFormat(QString::fromLatin1(kPasswordManagerHint))) {
        copySecretText(mime->text(), mode);
    }
}

}  // namespace

QMimeData* secretTextData(const QString& text) {
    auto* mime = new QMimeData;  // the clipboard or the drag takes ownership
    mime->setText(text);
    mime->setData(QString::fromLatin1(kPasswordManagerHint), QByteArrayLiteral("secret"));
    return mime;
}

void copySecretText(const QString& text, QClipboard::Mode mode) {
    QGuiApplication::clipboard()->setMimeData(secretTextData(text), mode);
}

SecretClipboardScope::SecretClipboardScope(bool privateSelection)
    : privateSelection_(privateSelection) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    copyWatch_ = QObject::connect(clipboard, &QClipboard::dataChanged, [this] { copied_ = true; });
    selectionWatch_ =
        QObject::connect(clipboard, &QClipboard::selectionChanged, [this] { selected_ = true; });
}

SecretClipboardScope::~SecretClipboardScope() {
    // Disconnecting comes first because the handlers hold this object's address and the
    // replacements below raise the same signals.
    QObject::disconnect(copyWatch_);
    QObject::disconnect(selectionWatch_);
    if (copied_) {
        markCurrent(QClipboard::Clipboard);
    }
    if (selected_) {
        if (privateSelection_) {
            QGuiApplication::clipboard()->clear(QClipboard::Selection);
        } else {
            markCurrent(QClipboard::Selection);
        }
    }
}

}  // namespace qt
