// Copying to the clipboard as plain text marked as a secret, so that clipboard managers that
// honour the mark keep no history of it; pasting it anywhere gives the plain text.
#pragma once

#include <QClipboard>
#include <QMetaObject>
#include <QString>

class QMimeData;

namespace qt {

inline constexpr const char* kPasswordManagerHint = "x-kde-passwordManagerHint";

void copySecretText(const QString& text, QClipboard::Mode mode = QClipboard::Clipboard);

// Plain text with the secret mark, for the clipboard or a drag, which take ownership of it.
QMimeData* secretTextData(const QString& text);

// Watches, while it lives, what a field's own handling of an event puts on the clipboard:
// a copy or cut is marked secret.  The X11 primary selection (set by selecting text) is
// marked too, or, for a field whose selection stays private, taken back at once: it is
// dropped before any other program can ask for it.
class SecretClipboardScope {
  public:
    explicit SecretClipboardScope(bool privateSelection);
    ~SecretClipboardScope();
    SecretClipboardScope(const SecretClipboardScope&) = delete;
    SecretClipboardScope& operator=(const SecretClipboardScope&) = delete;

  private:
    bool privateSelection_;
    bool copied_ = false;
    bool selected_ = false;
    QMetaObject::Connection copyWatch_;
    QMetaObject::Connection selectionWatch_;
};

}  // namespace qt
