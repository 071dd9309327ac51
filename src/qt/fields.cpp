#include "qt/fields.h"

#include "core/text/plain_text.h"
#include "qt/clipboard.h"
#include "qt/codepage.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QValidator>

#include <algorithm>
#include <optional>

namespace qt {
namespace {

// How much of a text too long to show is shown.
constexpr std::size_t kShortenedTo = CodePageLineEdit::kShortenedToBytes;

// What a field may take from the user: text CP932 can hold, within the byte limit, and
// without the byte 0x1A, which would end a record file's data where it stands.
bool storable(const QString& text, std::size_t maxBytes) {
    return !text.contains(QChar(u'\x1a')) && fitsCp932(text, maxBytes);
}

// How many characters from the start of `inserted` fit into `room` bytes of CP932.
qsizetype fittingLength(const QString& inserted, std::size_t room) {
    qsizetype n = 0;
    while (n < inserted.size()) {
        const qsizetype length = inserted.at(n).isHighSurrogate() ? 2 : 1;
        const auto bytes = encodeCp932(inserted.mid(n, length));
        if (!bytes || bytes->size() > room) {
            break;
        }
        room -= bytes->size();
        n += length;
    }
    return n;
}

}  // namespace

// What a single-line field takes from the user.  Text CP932 cannot hold is refused; of an
// insertion (typed, pasted, dropped or committed by an input method) the field keeps the
// part before its first line break, and of that the characters that fit the byte limit.
// A shortened text takes no change at all.
class Cp932Validator : public QValidator {
  public:
    Cp932Validator(QObject* parent, std::size_t maxBytes, const QString& before,
                   const FieldState& state)
        : QValidator(parent), max_(maxBytes), before_(before), state_(state) {}

    State validate(QString& input, int& pos) const override {
        if (fixed_) {
            return input == *fixed_ ? Acceptable : Invalid;
        }
        if (state_.programChanging()) {
            return storable(input, max_) ? Acceptable : Invalid;
        }
        // The insertion ends at the caret; around it stand the text's old start and end.
        const qsizetype caret = std::clamp<qsizetype>(pos, 0, input.size());
        qsizetype tail = 0;
        while (tail < input.size() - caret && tail < before_.size() &&
               input.at(input.size() - 1 - tail) == before_.at(before_.size() - 1 - tail)) {
            ++tail;
        }
        qsizetype head = 0;
        while (head < caret && head < before_.size() - tail && input.at(head) == before_.at(head)) {
            ++head;
        }
        QString inserted = input.mid(head, input.size() - tail - head);
        const auto isBreak = [](QChar c) { return c == u'\n' || c == u'\r'; };
        const qsizetype lineBreak =
            std::find_if(inserted.cbegin(), inserted.cend(), isBreak) - inserted.cbegin();
        if (lineBreak == inserted.size() && storable(input, max_)) {
            return Acceptable;
        }
        inserted.truncate(lineBreak);
        if (!storable(inserted, kNoByteLimit)) {
            return Invalid;
        }
        const QString around = input.left(head) + input.right(tail);
        const auto aroundBytes = encodeCp932(around);
        if (!aroundBytes || aroundBytes->size() > max_) {
            return Invalid;
        }
        if (max_ != kNoByteLimit) {
            inserted.truncate(fittingLength(inserted, max_ - aroundBytes->size()));
        }
        QString fitted = input.left(head) + inserted + input.right(tail);
        if (fitted == before_) {
            return Invalid;  // nothing of it fits: the field stays as it was
        }
        input = std::move(fitted);
        pos = static_cast<int>(head + inserted.size());
        return Acceptable;
    }
    void fix(std::optional<QString> text) { fixed_ = std::move(text); }

  private:
    std::size_t max_;
    const QString& before_;
    const FieldState& state_;
    std::optional<QString> fixed_;
};

namespace {

// A field never holds a CR: line breaks are kept as LF, whatever the source wrote
// (text::lfBreaks).  The text is one CP932 can hold, so it goes through UTF-8 unchanged.
QString withLfBreaks(const QString& text) {
    if (!text.contains(u'\r')) {
        return text;
    }
    std::string utf8 = text.toStdString();
    text::lfBreaks(utf8);
    return QString::fromStdString(utf8);
}

// Whether notes are too long to lay out in a moment: too many bytes, or one line too long.
bool tooLongToShow(std::string_view notes) {
    if (notes.size() > CodePageMemo::kLongestShownBytes) {
        return true;
    }
    for (std::size_t start = 0; start < notes.size();) {
        const std::size_t end = std::min(notes.find('\n', start), notes.size());
        if (end - start > CodePageMemo::kLongestShownLineBytes) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

std::string encodeOrEmpty(const QString& text) {
    // The fields refuse what cannot be encoded, so this fallback is never reached in use.
    return encodeCp932(text).value_or(std::string());
}

}  // namespace

const QString& FieldBytes::assign(std::string bytes, bool shorten) {
    shortened_ = shorten;
    if (shortened_) {
        text_ = decodeCp932(std::string_view(bytes).substr(0, kShortenedTo));
        text_ += u'…';
    } else {
        text_ = decodeCp932(bytes);
    }
    bytes_ = std::move(bytes);
    return text_;
}

std::string FieldBytes::bytesFor(const QString& shown) const {
    if (shown == text_) {
        return bytes_;
    }
    std::string bytes = encodeOrEmpty(shown);
    text::lfBreaks(bytes);
    return bytes;
}

CodePageLineEdit::CodePageLineEdit(QWidget* parent, std::size_t maxBytes)
    : QLineEdit(parent), validator_(new Cp932Validator(this, maxBytes, shown_, state_)) {
    // Fields are of any length: Qt would cut their text at 32,767 characters.
    setMaxLength(std::numeric_limits<int>::max());
    setValidator(validator_);
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        shown_ = text;
        state_.changed();
    });
}

void CodePageLineEdit::setBytes(const std::string& bytes) {
    // A shortened text stands for bytes it does not hold: no edit may replace them.  The
    // validator learns the new text before the field shows it.
    auto fixFor = [this](const QString& shown) {
        validator_->fix(state_.shortened() ? std::optional<QString>(shown) : std::nullopt);
    };
    state_.put(
        bytes, text(),
        [&](const QString& shown) {
            fixFor(shown);
            setText(shown);
        },
        bytes.size() > kLongestShownBytes);
    fixFor(text());
    setReadOnly(state_.shortened());
}

std::string CodePageLineEdit::bytes() const {
    return state_.bytesFor(text());
}

void CodePageLineEdit::keepFromInputMethods() {
    setInputMethodHints(inputMethodHints() | Qt::ImhHiddenText | Qt::ImhSensitiveData |
                        Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
}

namespace {

// The events in whose handling a field copies, cuts or selects text.
bool mayCopy(const QEvent& event) {
    switch (event.type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            return true;
        default:
            return false;
    }
}

// Runs a field's own handling of an event under a SecretClipboardScope; tells the field
// when its copy went to the forgetting clipboard.
template <class Field, class Handle>
bool handleSecretly(Field& field, QEvent* event, bool privateSelection,
                    ForgettingClipboard* forgetting, Handle handle) {
    if (!mayCopy(*event)) {
        return handle(event);
    }
    bool handled = false;
    bool copied = false;
    {
        const SecretClipboardScope scope(privateSelection, forgetting);
        handled = handle(event);
        copied = scope.copied();
    }
    if (copied && forgetting != nullptr) {
        emit field.copiedForAWhile();
    }
    return handled;
}

}  // namespace

bool CodePageLineEdit::event(QEvent* event) {
    return handleSecretly(*this, event, privateSelection_, forgetting_,
                          [this](QEvent* e) { return QLineEdit::event(e); });
}

CodePageMemo::CodePageMemo(QWidget* parent) : QPlainTextEdit(parent) {
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The signal also comes for every step of an input method's composition, which is not
    // part of the text until committed: only a real change of the text is the user's edit.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        QString text = toPlainText();
        if (text != shown_) {
            shown_ = std::move(text);
            state_.changed();
        }
    });
}

void CodePageMemo::setBytes(const std::string& bytes) {
    state_.put(
        bytes, toPlainText(), [this](const QString& text) { setPlainText(text); },
        tooLongToShow(bytes));
    setReadOnly(state_.shortened());
}

std::string CodePageMemo::bytes() const {
    return state_.bytesFor(toPlainText());
}

bool CodePageMemo::event(QEvent* event) {
    // The notes mark what they offer themselves (createMimeDataFromSelection).
    return handleSecretly(*this, event, false, forgetting_,
                          [this](QEvent* e) { return QPlainTextEdit::event(e); });
}

void CodePageMemo::keyPressEvent(QKeyEvent* event) {
    // Keys that type a character CP932 cannot hold (also half of a surrogate pair) are
    // refused; control keys (Enter, Backspace, the Ctrl shortcuts) keep their work.
    const QString typed = event->text();
    const bool control = typed.size() == 1 && typed.at(0).unicode() < 0x20;
    if (!typed.isEmpty() && !control && !storable(typed, kNoByteLimit)) {
        event->accept();  // a character CP932 cannot hold is refused
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void CodePageMemo::inputMethodEvent(QInputMethodEvent* event) {
    if (!storable(event->commitString(), kNoByteLimit)) {
        // Keep the composition going but drop a commit CP932 cannot hold.
        QInputMethodEvent trimmed(event->preeditString(), event->attributes());
        QPlainTextEdit::inputMethodEvent(&trimmed);
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}

bool CodePageMemo::canInsertFromMimeData(const QMimeData* source) const {
    return source->hasText() && storable(source->text(), kNoByteLimit);
}

QMimeData* CodePageMemo::createMimeDataFromSelection() const {
    // Plain text and the secret mark, for copies, cuts, drags and the primary selection alike.
    // Qt's own data for a selection offers rich text made only when first asked for, and
    // until then lists no format added to it: other programs would not see the mark.
    QString text = textCursor().selectedText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return secretTextData(text);
}

void CodePageMemo::insertFromMimeData(const QMimeData* source) {
    if (!source->hasText()) {
        return;
    }
    // Whether CP932 holds the text does not depend on its line breaks.
    const QString text = source->text();
    if (storable(text, kNoByteLimit)) {
        insertPlainText(withLfBreaks(text));
    }
}

}  // namespace qt
