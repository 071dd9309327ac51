// Japanese input through a real input method (fcitx5 with Mozc) on a real X server: what a
// composition commits reaches the fields, what CP932 cannot hold is refused, a cancelled
// composition leaves the notes' edited flag clear, and the password fields do not compose.
// Run by x11/input_method_rig.sh, which starts the input method for an ordinary user.
#include "support/test_support.h"
#include "ui/app/program.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QProcess>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>

namespace {

using testing_support::TempFolder;
using testing_support::writeBytes;

void run(const QString& program, const QStringList& args) {
    ASSERT_EQ(QProcess::execute(program, args), 0)
        << program.toStdString() << ' ' << args.join(' ').toStdString();
}

void xdotool(const QStringList& args) {
    run(QStringLiteral("xdotool"), args);
}

// Typed slowly enough for the input method to keep up.
void typeKeys(const QString& text) {
    xdotool({"type", "--delay", "120", text});
}

void pressKeys(const QStringList& keys) {
    for (const auto& key : keys) {
        xdotool({"key", "--delay", "120", key});
        QTest::qWait(150);
    }
}

bool hasKana(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x3040; });
}

class InputMethodX11 : public ::testing::Test {
  protected:
    void SetUp() override {
        writeBytes(folder / "key.mkf", "pw");
        program = std::make_unique<app::Program>(qt::realDesktop(folder.path()));
        form = &program->Form1();
        program->start();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
        pass = &program->FormPass();
        ASSERT_TRUE(becomesActive(pass));
    }
    void TearDown() override {
        program.reset();
        std::filesystem::current_path(std::filesystem::temp_directory_path());
    }
    static bool becomesActive(QWidget* w) {
        return QTest::qWaitFor([w] { return QApplication::activeWindow() == w; }, 5000);
    }
    // Clicks into a field with the real mouse and switches its input to Japanese.
    static void focusJapanese(QWidget* field) {
        const QPoint p = field->mapToGlobal(QPoint(10, field->height() / 2));
        xdotool({"mousemove", QString::number(p.x()), QString::number(p.y()), "click", "1"});
        ASSERT_TRUE(QTest::qWaitFor([field] { return field->hasFocus(); }, 5000));
        QTest::qWait(300);
        run(QStringLiteral("fcitx5-remote"), {"-o"});
        QTest::qWait(300);
    }
    void unlock() {
        pass->EditPassIn->setText("pw");
        const QPoint p = pass->ButtonInput->mapToGlobal(QPoint(10, 10));
        xdotool({"mousemove", QString::number(p.x()), QString::number(p.y()), "click", "1"});
        ASSERT_TRUE(becomesActive(form));
        ASSERT_TRUE(form->isEnabled());
        QTest::qWait(300);
    }
    // Commits a character through fcitx5's Unicode picker: a real input-method commit.
    static void commitByCode(const QString& hex) {
        pressKeys({"ctrl+shift+u"});
        typeKeys(hex);
        pressKeys({"Return"});
        QTest::qWait(300);
    }

    TempFolder folder;
    std::unique_ptr<app::Program> program;
    app::TForm1* form = nullptr;
    password::TFormPass* pass = nullptr;
};

TEST_F(InputMethodX11, PasswordFieldsSayTheyHoldAPasswordAndDoNotCompose) {
    for (QLineEdit* field : {static_cast<QLineEdit*>(pass->EditPassIn),
                             static_cast<QLineEdit*>(program->FormKey().EditKey),
                             static_cast<QLineEdit*>(program->KeyChanger().Editkc)}) {
        const auto hints = Qt::InputMethodHints(field->inputMethodQuery(Qt::ImHints).toInt());
        EXPECT_TRUE(
            hints.testFlags(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText))
            << field->objectName().toStdString() << " hints " << int(hints);
    }
    focusJapanese(pass->EditPassIn);
    typeKeys("nihon");
    pressKeys({"space", "Return"});
    EXPECT_EQ(pass->EditPassIn->text(), "nihon ") << "typed as keys, never composed";
    // The same keys compose in an ordinary field.
    unlock();
    focusJapanese(form->EditLogin);
    typeKeys("nihon");
    pressKeys({"space", "Return"});
    EXPECT_TRUE(hasKana(form->EditLogin->text())) << form->EditLogin->text().toStdString();
}

TEST_F(InputMethodX11, ComposedTextReachesAFieldAndSetsItsFlag) {
    unlock();
    focusJapanese(form->EditName);
    typeKeys("nihon");
    pressKeys({"space", "Return"});
    const QString name = form->EditName->text();
    EXPECT_TRUE(hasKana(name)) << name.toStdString();
    EXPECT_TRUE(form->EditName->edited());
    EXPECT_FALSE(form->EditName->bytes().empty());
}

TEST_F(InputMethodX11, CharacterCp932CannotHoldIsRefused) {
    unlock();
    for (QWidget* field :
         {static_cast<QWidget*>(form->EditURL), static_cast<QWidget*>(form->Memo)}) {
        focusJapanese(field);
        commitByCode("1f600");  // 😀
        commitByCode("3042");   // あ, so the picker is known to work
    }
    EXPECT_EQ(form->EditURL->text(), QStringLiteral("あ"));
    EXPECT_EQ(form->Memo->toPlainText(), QStringLiteral("あ"));
}

TEST_F(InputMethodX11, CancelledCompositionInTheNotesLeavesTheFlagClear) {
    unlock();
    focusJapanese(form->Memo);
    typeKeys("nihon");
    QTest::qWait(300);
    const QString composing = form->Memo->textCursor().block().layout()->preeditAreaText();
    EXPECT_TRUE(hasKana(composing)) << "composing: " << composing.toStdString();
    pressKeys({"Escape", "Escape"});
    EXPECT_EQ(form->Memo->toPlainText(), "");
    EXPECT_FALSE(form->Memo->edited());
    EXPECT_FALSE(form->fieldsEdited());
}

}  // namespace
