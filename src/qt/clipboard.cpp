#include "qt/clipboard.h"

#include <QCoreApplication>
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

ForgettingClipboard::ForgettingClipboard(QObject* parent, std::chrono::milliseconds delay)
    : QObject(parent) {
    timer_.setSingleShot(true);
    timer_.setInterval(delay);
    connect(&timer_, &QTimer::timeout, this, &ForgettingClipboard::forget);
    // Before the toolkit goes: on X11 it would hand the clipboard to a clipboard manager.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &ForgettingClipboard::forget);
}

ForgettingClipboard::~ForgettingClipboard() {
    forget();
}

void ForgettingClipboard::copySecret(const QString& text) {
    QMimeData* mime = secretTextData(text);
    put_ = mime;
    text_ = text;
    QGuiApplication::clipboard()->setMimeData(mime);
    timer_.start();
}

// The clipboard serves the data of the last copy while this program owns it and no other
// copy has replaced it; that data goes (or stops being served) when another program or
// another copy takes the clipboard.  Whether the platform's own ownership test would say
// so differs: offscreen it always says no.
bool ForgettingClipboard::stillOnClipboard() const {
    const QMimeData* now = QGuiApplication::clipboard()->mimeData();
    return put_ != nullptr && now == put_.data() && now->text() == text_;
}

void ForgettingClipboard::forget() {
    timer_.stop();
    if (stillOnClipboard()) {
        // Replaced by an empty text rather than cleared: a clipboard manager that keeps
        // copies (weston has one of its own) gives an empty clipboard its last copy back.
        QGuiApplication::clipboard()->setText(QString());
    }
    put_.clear();
    text_.clear();
}

SecretClipboardScope::SecretClipboardScope(bool privateSelection, ForgettingClipboard* forgetting)
    : privateSelection_(privateSelection), forgetting_(forgetting) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    copyWatch_ = QObject::connect(clipboard, &QClipboard::dataChanged, [this] { copied_ = true; });
    selectionWatch_ =
        QObject::connect(clipboard, &QClipboard::selectionChanged, [this] { selected_ = true; });
}

SecretClipboardScope::~SecretClipboardScope() {
    QObject::disconnect(copyWatch_);
    QObject::disconnect(selectionWatch_);
    if (copied_) {
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        if (forgetting_ != nullptr && mime != nullptr && mime->hasText()) {
            forgetting_->copySecret(mime->text());
        } else {
            markCurrent(QClipboard::Clipboard);
        }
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
