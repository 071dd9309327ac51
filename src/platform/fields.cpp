#include "platform/fields.h"

#include "platform/codepage.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QValidator>

namespace platform {
namespace {

// What a field may take from the user: text CP932 can hold, within the byte limit, and
// without the byte 0x1A, which would end a record file's data where it stands.
bool storable(const QString& text, std::size_t maxBytes) {
    return !text.contains(QChar(u'\x1a')) && fitsCp932(text, maxBytes);
}

// Refuses any text a field may not take.
class Cp932Validator : public QValidator {
  public:
    Cp932Validator(QObject* parent, std::size_t maxBytes) : QValidator(parent), max_(maxBytes) {}
    State validate(QString& input, int& /*pos*/) const override {
        return storable(input, max_) ? Acceptable : Invalid;
    }

  private:
    std::size_t max_;
};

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

const QString& FieldBytes::assign(std::string bytes) {
    text_ = decodeCp932(bytes);
    bytes_ = std::move(bytes);
    return text_;
}

std::string FieldBytes::bytesFor(const QString& shown) const {
    return shown == text_ ? bytes_ : encodeOrEmpty(withLfBreaks(shown));
}

CodePageLineEdit::CodePageLineEdit(QWidget* parent, std::size_t maxBytes) : QLineEdit(parent) {
    // Fields are of any length: Qt would cut their text at 32,767 characters.
    setMaxLength(std::numeric_limits<int>::max());
    setValidator(new Cp932Validator(this, maxBytes));
    connect(this, &QLineEdit::textChanged, this, [this] { state_.changed(); });
}

void CodePageLineEdit::setBytes(const std::string& bytes) {
    state_.put(bytes, text(), [this](const QString& text) { setText(text); });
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
