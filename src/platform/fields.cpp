#include "platform/fields.h"

#include "platform/codepage.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QValidator>

#include <algorithm>
#include <optional>

namespace platform {
namespace {

// How much of a text too long to show is shown.
constexpr std::size_t kShortenedTo = CodePageLineEdit::kShortenedToBytes;

// What a field may take from the user: text CP932 can hold, within the byte limit, and
// without the byte 0x1A, which would end a record file's data where it stands.
bool storable(const QString& text, std::size_t maxBytes) {
    return !text.contains(QChar(u'\x1a')) && fitsCp932(text, maxBytes);
}

}  // namespace

// Refuses any text a field may not take, and any change at all to a shortened text.
class Cp932Validator : public QValidator {
  public:
    Cp932Validator(QObject* parent, std::size_t maxBytes) : QValidator(parent), max_(maxBytes) {}
    State validate(QString& input, int& /*pos*/) const override {
        if (fixed_) {
            return input == *fixed_ ? Acceptable : Invalid;
        }
        return storable(input, max_) ? Acceptable : Invalid;
    }
    void fix(std::optional<QString> text) { fixed_ = std::move(text); }

  private:
    std::size_t max_;
    std::optional<QString> fixed_;
};

namespace {

// A field never holds a CR: line breaks are kept as LF, whatever the source wrote.
QString withLfBreaks(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QChar(u'\r'), QChar(u'\n'));
    return text;
}

std::string encodeOrEmpty(const QString& text) {
    // The fields refuse what cannot be encoded, so this fallback is never reached in use.
    return encodeCp932(text).value_or(std::string());
}

}  // namespace

const QString& FieldBytes::assign(std::string bytes, std::size_t longest) {
    shortened_ = bytes.size() > longest;
    if (shortened_) {
        text_ = decodeCp932(std::string_view(bytes).substr(0, std::min(longest, kShortenedTo)));
        text_ += u'…';
    } else {
        text_ = decodeCp932(bytes);
    }
    bytes_ = std::move(bytes);
    return text_;
}

std::string FieldBytes::bytesFor(const QString& shown) const {
    return shown == text_ ? bytes_ : encodeOrEmpty(withLfBreaks(shown));
}

CodePageLineEdit::CodePageLineEdit(QWidget* parent, std::size_t maxBytes)
    : QLineEdit(parent), validator_(new Cp932Validator(this, maxBytes)) {
    // Fields are of any length: Qt would cut their text at 32,767 characters.
    setMaxLength(std::numeric_limits<int>::max());
    setValidator(validator_);
    connect(this, &QLineEdit::textChanged, this, [this] { state_.changed(); });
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
        kLongestShownBytes);
    fixFor(text());
    setReadOnly(state_.shortened());
}

std::string CodePageLineEdit::bytes() const {
    return state_.bytesFor(text());
}

CodePageMemo::CodePageMemo(QWidget* parent) : QPlainTextEdit(parent) {
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    connect(this, &QPlainTextEdit::textChanged, this, [this] { state_.changed(); });
}

void CodePageMemo::setBytes(const std::string& bytes) {
    state_.put(bytes, toPlainText(), [this](const QString& text) { setPlainText(text); });
}

std::string CodePageMemo::bytes() const {
    return state_.bytesFor(toPlainText());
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

void CodePageMemo::insertFromMimeData(const QMimeData* source) {
    if (!source->hasText()) {
        return;
    }
    const QString text = withLfBreaks(source->text());
    if (storable(text, kNoByteLimit)) {
        insertPlainText(text);
    }
}

}  // namespace platform
