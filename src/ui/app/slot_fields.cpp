/*
 * Makes the controls of the five record fields and the slot selector inside the main window, and
 * carries slot contents between them and the book. buildFields and buildSelector fill c_ with
 * pointers that the reading and writing methods dereference unchecked, so both must run before the
 * book calls in through book::SlotView. Slots travel as raw bytes (fields, showFields), while the
 * clipboard gets decoded text (copy, wholeText).
 */
#include "ui/app/slot_fields.h"

#include "qt/clipboard.h"
#include "qt/codepage.h"

#include <utility>

namespace app {

namespace {

// Qt deletes the label together with its parent, so c_ only borrows the pointer. The height of 20
// equals that of the line edits, so at the same top the centred text lines up with its field.
QLabel* makeLabel(QWidget* parent, const QString& text, int top, int width) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setGeometry({8, top, width, 20});
    return label;
}

}  // namespace

void SlotFields::buildFields() {
    c_.Label1 = makeLabel(window_, QStringLiteral("名前"), 64, 24);
    c_.Label2 = makeLabel(window_, QStringLiteral("ログイン ID"), 96, 56);
    c_.Label3 = makeLabel(window_, QStringLiteral("パスワード"), 128, 54);
    c_.Label4 = makeLabel(window_, QStringLiteral("URL"), 160, 22);
    c_.Label5 = makeLabel(window_, QStringLiteral("備考"), 192, 24);

    c_.EditName = new qt::CodePageLineEdit(window_);
    c_.EditName->setGeometry({72, 64, 153, 20});
    c_.EditLogin = new qt::CodePageLineEdit(window_);
    c_.EditLogin->setGeometry({72, 96, 121, 20});
    c_.EditPW = new qt::CodePageLineEdit(window_);
    c_.EditPW->setGeometry({72, 128, 121, 20});
    c_.EditPW->keepSelectionPrivate();
    // The password stays visible, but no input method composes in it (as in the password
    // windows): characters of a Japanese password are pasted.
    c_.EditPW->keepFromInputMethods();
    c_.EditURL = new qt::CodePageLineEdit(window_);
    c_.EditURL->setGeometry({72, 160, 233, 20});
    c_.Memo = new qt::CodePageMemo(window_);
    c_.Memo->setGeometry({72, 192, 233, 89});

    // The pairs need both controls of a row to exist, so this comes after the last field is made.
    // The accessible name is a copy: a label text changed later would have to be set on the field
    // again.
    const std::pair<QLabel*, QWidget*> labelled[] = {{c_.Label1, c_.EditName},
                                                     {c_.Label2, c_.EditLogin},
                                                     {c_.Label3, c_.EditPW},
                                                     {c_.Label4, c_.EditURL},
                                                     {c_.Label5, c_.Memo}};
    for (const auto& [label, field] : labelled) {
        label->setBuddy(field);
        field->setAccessibleName(label->text());
    }
}

// Qt's default tab order follows the order in which widgets are made, so a separate call lets the
// selector come after whatever the window makes in between.
void SlotFields::buildSelector() {
    c_.SB = new qt::SlotSelector(window_);
    c_.SB->setGeometry({72, 40, 233, 16});
    c_.SB->setAccessibleName(QStringLiteral("記録の番号"));
}

void SlotFields::clearEditedFlags() {
    c_.EditName->setEdited(false);
    c_.EditLogin->setEdited(false);
    c_.EditPW->setEdited(false);
    c_.EditURL->setEdited(false);
    c_.Memo->setEdited(false);
}

bool SlotFields::copy(qt::CodePageLineEdit& field, qt::ForgettingClipboard* forgetting) {
    field.setFocus();
    field.selectAll();
    // selectAll on an empty field selects nothing, so a missing selection means an empty field.
    // The clipboard is then left alone, though the focus has already moved.
    if (!field.hasSelectedText()) {
        return false;
    }
    if (forgetting != nullptr) {
        // Taken from wholeText and not from the selection, which in a shortened field covers just
        // the beginning shown.
        forgetting->copySecret(wholeText(field));
    } else {
        qt::copySecretText(wholeText(field));
    }
    return true;
}

QString SlotFields::wholeText(const qt::CodePageLineEdit& field) {
    return field.shortened() ? qt::decodeCp932(field.bytes()) : field.text();
}

book::PWcollection SlotFields::fields() const {
    // The values go in by position, so their order must stay that of the members of PWcollection;
    // showFields goes by member name instead.
    return {c_.EditName->bytes(), c_.EditLogin->bytes(), c_.EditPW->bytes(), c_.EditURL->bytes(),
            c_.Memo->bytes()};
}

void SlotFields::showFields(const book::PWcollection& entry) {
    c_.EditName->setBytes(entry.Name);
    c_.EditLogin->setBytes(entry.Login);
    c_.EditPW->setBytes(entry.PW);
    c_.EditURL->setBytes(entry.URL);
    c_.Memo->setBytes(entry.Memo);
}

int SlotFields::position() const {
    return c_.SB->value();
}

void SlotFields::requestPosition(int position) {
    c_.SB->setValue(position);
}

bool SlotFields::confirm(const std::string& text, const std::string& title) {
    // fromStdString reads the text and title as UTF-8. Any answer other than Ok counts as a
    // refusal.
    const qt::Question q{QString::fromStdString(text), QString::fromStdString(title),
                         qt::Buttons::OkCancel};
    return desktop_.ask(window_, q) == qt::Answer::Ok;
}

}  // namespace app
