// Text fields that hold CP932 bytes and keep an edited flag that the file commands consult:
// every change of the text by the user sets the flag (typing, deleting, cutting, pasting,
// undoing), while an input method's composition does not until it commits; the program
// putting a different text clears it; the program putting the text the field already shows
// changes nothing.  Text that CP932 cannot hold is refused at input and never reaches the
// field.  What the user inserts into a single-line field ends at its first line break and
// keeps only the characters that fit into the field's byte limit.
#pragma once

#include "qt/clipboard.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include <cstddef>
#include <limits>
#include <string>

namespace qt {

// The bytes behind the text that the program last put into a field.  As long as the field
// shows that text, these bytes are given back unchanged, so an untouched field keeps bytes
// that are not valid CP932 and CP932's duplicate codes exactly as they came.
class FieldBytes {
  public:
    // Remembers bytes and returns the text to show for them: all of it, or when `shorten`,
    // only their beginning and "…" (see shortened).
    const QString& assign(std::string bytes, bool shorten = false);
    // The bytes of the shown text: the remembered ones when it is the program's text.
    std::string bytesFor(const QString& shown) const;
    // True when the text shown stands for longer bytes than it holds.
    bool shortened() const { return shortened_; }

  private:
    std::string bytes_;
    QString text_;
    bool shortened_ = false;
};

// A field's bytes and its edited flag: user changes set the flag; the program putting a
// different text clears it; the program putting the text already shown changes nothing.
class FieldState : public FieldBytes {
  public:
    // Puts the program's bytes into a field that shows `shown`; setText runs only when the
    // text differs.
    template <class SetText>
    void put(const std::string& bytes, const QString& shown, SetText setText,
             bool shorten = false) {
        const QString& text = assign(bytes, shorten);
        if (text == shown) {
            return;
        }
        programChange_ = true;
        setText(text);
        programChange_ = false;
        edited = false;
    }
    // The field's text changed; a change the program did not make is the user's.
    void changed() {
        if (!programChange_) {
            edited = true;
        }
    }
    // True while the program puts its text into the field.
    bool programChanging() const { return programChange_; }

    bool edited = false;

  private:
    bool programChange_ = false;
};

constexpr std::size_t kNoByteLimit = std::numeric_limits<std::size_t>::max();

class Cp932Validator;

// A single-line field.  Its text may be of any length; a text the program puts into it that
// is longer than kLongestShownBytes is shown by its beginning and "…" and cannot be edited
// (laying out such a line would take the window minutes and gigabytes), while its bytes are
// kept whole and given back unchanged.
class CodePageLineEdit : public QLineEdit {
    Q_OBJECT
  public:
    explicit CodePageLineEdit(QWidget* parent, std::size_t maxBytes = kNoByteLimit);

    void setBytes(const std::string& bytes);
    std::string bytes() const;
    bool edited() const { return state_.edited; }
    void setEdited(bool edited) { state_.edited = edited; }
    // True while the field shows only the beginning of a longer text.
    bool shortened() const { return state_.shortened(); }

    static constexpr std::size_t kLongestShownBytes = std::size_t{1} << 16;
    static constexpr std::size_t kShortenedToBytes = 1024;

    // Selecting text no longer offers it to other programs as the X11 primary selection.
    void keepSelectionPrivate() { privateSelection_ = true; }
    // Tells input methods and on-screen keyboards that the field holds a password, which
    // fcitx5 and IBus honour by leaving the field alone: no composition (its reading would
    // show in clear in the candidate window, and Mozc would learn the word, keep it in its
    // history on disk and offer it in every program), no learning, no prediction.  Keys
    // arrive as they are typed; characters that need composing are pasted instead.  The
    // field's look and echo mode stay as they are (setEchoMode resets these hints: set the
    // echo mode first).  The hint that the text is sensitive alone is not enough: Mozc
    // ignores it.
    void keepFromInputMethods();
    // What the field itself copies or cuts to the clipboard (Ctrl+X, Ctrl+Insert,
    // Shift+Delete) goes through `clipboard`, which takes it off again later.
    void forgetCopies(ForgettingClipboard* clipboard) { forgetting_ = clipboard; }

  signals:
    // The field copied or cut text to the forgetting clipboard.
    void copiedForAWhile();

  protected:
    // Whatever the field copies is marked secret (see SecretClipboardScope).
    bool event(QEvent* event) override;

  private:
    FieldState state_;
    QString shown_;  // the text before the change being checked
    bool privateSelection_ = false;
    ForgettingClipboard* forgetting_ = nullptr;
    Cp932Validator* validator_;
};

// The notes: a multi-line field that wraps long lines.  Notes the program puts into it that
// are longer than kLongestShownBytes, or hold a line longer than kLongestShownLineBytes, are
// shown by their beginning and "…" and cannot be edited (wrapping a long line without
// spaces takes time that grows with the square of its length: seconds for 64 KiB, minutes
// for 1 MiB), while their bytes are kept whole and given back unchanged.
class CodePageMemo : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit CodePageMemo(QWidget* parent);

    // Line breaks are LF bytes in the record book.
    void setBytes(const std::string& bytes);
    std::string bytes() const;
    bool edited() const { return state_.edited; }
    void setEdited(bool edited) { state_.edited = edited; }
    // True while the field shows only the beginning of longer notes.
    bool shortened() const { return state_.shortened(); }

    static constexpr std::size_t kLongestShownBytes = CodePageLineEdit::kLongestShownBytes;
    static constexpr std::size_t kLongestShownLineBytes = std::size_t{1} << 13;

    // As CodePageLineEdit::forgetCopies.
    void forgetCopies(ForgettingClipboard* clipboard) { forgetting_ = clipboard; }

  signals:
    void copiedForAWhile();

  protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    // Copies, cuts, drags and the primary selection offer the selected text as plain text
    // only, marked secret.
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;

  private:
    FieldState state_;
    QString shown_;  // the text as it stood after the last change
    ForgettingClipboard* forgetting_ = nullptr;
};

}  // namespace qt
