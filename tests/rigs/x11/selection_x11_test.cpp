// The X11 primary selection on a real X server: selecting text in a field offers it to other
// programs, except in the password field.  Real mouse clicks and keys, read back by xclip.
#include "support/test_support.h"
#include "ui/app/program.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QTest>

namespace {

using testing_support::TempFolder;
using testing_support::writeBytes;
using testing_support::xdotool;

// What another program gets for the primary selection.  The event loop keeps running
// meanwhile, so that this program can answer.
QString primaryAsSeenByAnotherProgram() {
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {"-o", "-selection", "primary"});
    if (!QTest::qWaitFor([&] { return xclip.state() == QProcess::NotRunning; }, 5000)) {
        xclip.kill();
        xclip.waitForFinished();
    }
    return QString::fromUtf8(xclip.readAllStandardOutput());
}

class PrimarySelection : public ::testing::Test {
  protected:
    void SetUp() override {
        writeBytes(folder / "key.mkf", "pw");
        program = std::make_unique<app::Program>(fake.desktop);
        form = &program->Form1();
        program->start();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
        program->FormPass().EditPassIn->setText("pw");
        program->FormPass().ButtonInputClick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == form; }, 5000));
        QTest::qWait(500);  // the window manager may still be handing out focus from the start
        form->EditLogin->setBytes("login-id");
        form->EditPW->setBytes("secret1");
    }
    void TearDown() override {
        program.reset();
        std::filesystem::current_path(std::filesystem::temp_directory_path());
    }
    // Selects a word of the field with a real double click.
    static void selectWithMouse(QLineEdit* field) {
        const QPoint p = field->mapToGlobal(QPoint(20, field->height() / 2));
        xdotool({"mousemove", QString::number(p.x()), QString::number(p.y()), "click", "--repeat",
                 "2", "--delay", "80", "1"});
        ASSERT_TRUE(QTest::qWaitFor([field] { return field->hasSelectedText(); }, 5000));
    }
    // Selects the whole text with the keyboard.
    static void selectWithKeys(QLineEdit* field) {
        QTest::keyClick(field, Qt::Key_End);
        QTest::keyClick(field, Qt::Key_Home, Qt::ShiftModifier);
        ASSERT_EQ(field->selectedText(), field->text());
    }

    TempFolder folder;
    testing_support::FakeDesktop fake{folder.path()};
    std::unique_ptr<app::Program> program;
    app::TForm1* form = nullptr;
};

TEST_F(PrimarySelection, SelectedLoginIdIsOfferedAndMarkedSecret) {
    selectWithMouse(form->EditLogin);
    EXPECT_EQ(primaryAsSeenByAnotherProgram(), "login");
    selectWithKeys(form->EditLogin);
    EXPECT_EQ(primaryAsSeenByAnotherProgram(), "login-id");
    const QMimeData* mime = QApplication::clipboard()->mimeData(QClipboard::Selection);
    ASSERT_NE(mime, nullptr);
    EXPECT_EQ(mime->data("x-kde-passwordManagerHint"), "secret");
}

TEST_F(PrimarySelection, SelectedPasswordIsNeverOffered) {
    for (const auto select :
         {&PrimarySelection::selectWithMouse, &PrimarySelection::selectWithKeys}) {
        form->EditPW->deselect();
        select(form->EditPW);
        EXPECT_TRUE(form->EditPW->hasSelectedText());
        EXPECT_FALSE(QApplication::clipboard()->ownsSelection());
        EXPECT_FALSE(primaryAsSeenByAnotherProgram().contains("secret"));
    }
    // The password still copies on purpose, marked secret.
    QTest::keyClick(form->EditPW, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "secret1");
}

}  // namespace
