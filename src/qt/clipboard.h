// Copying to the clipboard as plain text marked as a secret, so that clipboard managers that
// honour the mark keep no history of it; pasting it anywhere gives the plain text.  Secrets
// put there through a ForgettingClipboard are taken off again a while later.
#pragma once

#include <QClipboard>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>

class QMimeData;

namespace qt {

inline constexpr const char* kPasswordManagerHint = "x-kde-passwordManagerHint";

void copySecretText(const QString& text, QClipboard::Mode mode = QClipboard::Clipboard);

// Plain text with the secret mark, for the clipboard or a drag, which take ownership of it.
QMimeData* secretTextData(const QString& text);

// Puts secrets on the clipboard for a while: each copy is marked secret and taken off the
// clipboard after the delay, or when this object goes (at the program's end), whichever
// comes first, but only if the clipboard still holds that very copy.  Whatever another
// program or another copy has put there since is left alone: this program no longer owns
// the clipboard then, or owns other data.  A new copy starts the delay again.
class ForgettingClipboard : public QObject {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds kDelay{30000};

    explicit ForgettingClipboard(QObject* parent, std::chrono::milliseconds delay = kDelay);
    ~ForgettingClipboard() override;

    void copySecret(const QString& text);
    // How long a copy stays; tests shorten it.  A copy that waits starts waiting again.
    void setDelay(std::chrono::milliseconds delay) { timer_.setInterval(delay); }
    std::chrono::milliseconds delay() const { return timer_.intervalAsDuration(); }
    // Takes the last copy off the clipboard now if it is still there.
    void forget();
    // Whether a copy waits to be taken off.
    bool waiting() const { return timer_.isActive(); }

  private:
    bool stillOnClipboard() const;

    QTimer timer_;
    QPointer<QMimeData> put_;  // the clipboard deletes it when another copy replaces it
    QString text_;
};

// Watches, while it lives, what a field's own handling of an event puts on the clipboard:
// a copy or cut is marked secret, and given to `forgetting` when there is one.  The X11
// primary selection (set by selecting text) is marked too, or, for a field whose selection
// stays private, taken back at once: it is dropped before any other program can ask for it.
class SecretClipboardScope {
  public:
    explicit SecretClipboardScope(bool privateSelection, ForgettingClipboard* forgetting = nullptr);
    ~SecretClipboardScope();
    SecretClipboardScope(const SecretClipboardScope&) = delete;
    SecretClipboardScope& operator=(const SecretClipboardScope&) = delete;

    // Whether the event copied or cut text to the clipboard.
    bool copied() const { return copied_; }

  private:
    bool privateSelection_;
    ForgettingClipboard* forgetting_;
    bool copied_ = false;
    bool selected_ = false;
    QMetaObject::Connection copyWatch_;
    QMetaObject::Connection selectionWatch_;
};

}  // namespace qt
