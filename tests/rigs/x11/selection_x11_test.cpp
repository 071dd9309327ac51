// The X11 clipboard and primary selection on a real X server, read by other programs:
// selecting text in a field offers it to other programs, except in the password field, and
// every copy, cut, selection and drag out of the notes carries the secret mark, and a copied
// password leaves the clipboard after its time or at the program's end unless another
// program took the clipboard meanwhile.  Real mouse clicks and keys; xclip and a drop
// target in a process of its own read what was offered.
#include "rigs/x11/x11_support.h"
#include "support/test_support.h"
#include "ui/app/program.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <functional>
#include <string_view>

namespace {

using testing_support::realClick;
using testing_support::TempFolder;
using testing_support::writeBytes;
using testing_support::xdotool;

// What another program gets for a selection ("primary" or "clipboard") in a target
// ("TARGETS" lists the formats offered).  The event loop keeps running meanwhile, so that
// this program can answer.
QString asSeenByAnotherProgram(const QString& selection, const QString& target = QString()) {
    QProcess xclip;
    QStringList args{"-o", "-selection", selection};
    if (!target.isEmpty()) {
        args << "-t" << target;
    }
    xclip.start(QStringLiteral("xclip"), args);
    if (!QTest::qWaitFor([&] { return xclip.state() == QProcess::NotRunning; }, 5000)) {
        xclip.kill();
        xclip.waitForFinished();
    }
    return QString::fromUtf8(xclip.readAllStandardOutput());
}

QString primaryAsSeenByAnotherProgram() {
    return asSeenByAnotherProgram(QStringLiteral("primary"));
}

// Runs xdotool while this program's event loop keeps running (a drag runs a loop of its
// own, which must see the pointer move).
void xdotoolWhileRunning(const QStringList& args) {
    QProcess run;
    run.start(QStringLiteral("xdotool"), args);
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.state() == QProcess::NotRunning; }, 20000));
    ASSERT_EQ(run.exitCode(), 0) << args.join(u' ').toStdString();
}

// The main window, unlocked and active, with a login ID, a password and notes.
class UnlockedMainWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        writeBytes(folder / "key.mkf", "pw");
        program = std::make_unique<app::Program>(fake.desktop);
        form = &program->Form1();
        program->start();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
        // The entry window takes the focus the gate gives it; the password is typed there
        // and its button clicked with the real mouse.
        ASSERT_NO_FATAL_FAILURE(testing_support::unlockWithRealClick(*program));
        QTest::qWait(500);  // the window manager may still be handing out focus from the start
        form->controls().EditLogin->setBytes("login-id");
        form->controls().EditPW->setBytes("secret1");
        form->controls().Memo->setBytes("notes of the slot");
    }
    void TearDown() override {
        program.reset();
        std::filesystem::current_path(std::filesystem::temp_directory_path());
    }
    // Selects a word of the field with a real double click.
    static void selectWithMouse(QLineEdit* field) {
        realClick(field, {20, field->height() / 2}, 1, 2);
        ASSERT_TRUE(QTest::qWaitFor([field] { return field->hasSelectedText(); }, 5000));
    }
    // Clicks into the notes after their text, which gives them the focus and selects nothing.
    void focusNotes() {
        realClick(form->controls().Memo->viewport(), {180, 60});
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->controls().Memo->hasFocus(); }, 5000));
        ASSERT_FALSE(form->controls().Memo->textCursor().hasSelection());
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

class PrimarySelection : public UnlockedMainWindow {};

TEST_F(PrimarySelection, SelectedLoginIdIsOfferedAndMarkedSecret) {
    selectWithMouse(form->controls().EditLogin);
    EXPECT_EQ(primaryAsSeenByAnotherProgram(), "login");
    selectWithKeys(form->controls().EditLogin);
    EXPECT_EQ(primaryAsSeenByAnotherProgram(), "login-id");
    const QMimeData* mime = QApplication::clipboard()->mimeData(QClipboard::Selection);
    ASSERT_NE(mime, nullptr);
    EXPECT_EQ(mime->data("x-kde-passwordManagerHint"), "secret");
}

TEST_F(PrimarySelection, SelectedPasswordIsNeverOffered) {
    for (const auto select :
         {&UnlockedMainWindow::selectWithMouse, &UnlockedMainWindow::selectWithKeys}) {
        form->controls().EditPW->deselect();
        select(form->controls().EditPW);
        EXPECT_TRUE(form->controls().EditPW->hasSelectedText());
        EXPECT_FALSE(QApplication::clipboard()->ownsSelection());
        EXPECT_FALSE(primaryAsSeenByAnotherProgram().contains("secret"));
    }
    // The password still copies on purpose, marked secret.
    QTest::keyClick(form->controls().EditPW, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "secret1");
}

// A way of getting text out of the notes: what the user does with the focus in the notes,
// the selection it fills ("clipboard" or "primary") and the text other programs get there.
struct Route {
    const char* name;
    std::function<void(app::TForm1&)> act;
    const char* selection;
    const char* offered;
};
using testing_support::PrintTo;

// Real keys to the focused notes.
std::function<void(app::TForm1&)> keys(QStringList pressed) {
    return [pressed](app::TForm1&) { xdotool(QStringList{"key", "--delay", "80"} + pressed); };
}

// A real click of a mouse button (1 left, 3 right), `count` times, on the notes' first word.
std::function<void(app::TForm1&)> click(int button, int count) {
    return [button, count](app::TForm1& form) {
        realClick(form.controls().Memo->viewport(), {12, 8}, button, count);
    };
}

// Chooses an item of the window's pop-up menu by its letter, once the menu is open.
std::function<void(app::TForm1&)> fromMenu(std::function<void(app::TForm1&)> open, QString letter) {
    return [open, letter](app::TForm1& form) {
        open(form);
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.controls().PopupMenu1->isVisible(); }, 5000));
        QTest::qWait(200);
        xdotool({"key", letter});
    };
}

class OutOfTheNotes : public UnlockedMainWindow, public ::testing::WithParamInterface<Route> {};

TEST_P(OutOfTheNotes, OtherProgramsGetTheTextMarkedSecret) {
    const Route& route = GetParam();
    focusNotes();
    // Unmarked text of this program's own stands in the selections before.
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->setText("before", QClipboard::Clipboard);
    clipboard->setText("before", QClipboard::Selection);
    QSignalSpy changed(clipboard, route.selection == std::string_view("primary")
                                      ? &QClipboard::selectionChanged
                                      : &QClipboard::dataChanged);
    route.act(*form);
    // The formats first, as a clipboard manager asks: what a program offers before anyone
    // has read the text is what counts.
    const QString selection = QString::fromLatin1(route.selection);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() > 0; }, 5000)) << "nothing offered";
    QTest::qWait(300);
    const QStringList targets =
        asSeenByAnotherProgram(selection, QStringLiteral("TARGETS")).split(u'\n');
    EXPECT_TRUE(targets.contains(QStringLiteral("x-kde-passwordManagerHint")))
        << targets.join(u' ').toStdString();
    EXPECT_EQ(asSeenByAnotherProgram(selection, QStringLiteral("x-kde-passwordManagerHint")),
              "secret");
    EXPECT_EQ(asSeenByAnotherProgram(selection), QString::fromUtf8(route.offered));
}

INSTANTIATE_TEST_SUITE_P(
    Routes, OutOfTheNotes,
    ::testing::Values(
        Route{"CtrlInsert", keys({"ctrl+a", "ctrl+Insert"}), "clipboard", "notes of the slot"},
        Route{"CtrlX", keys({"ctrl+a", "ctrl+x"}), "clipboard", "notes of the slot"},
        Route{"ShiftDelete", keys({"ctrl+a", "shift+Delete"}), "clipboard", "notes of the slot"},
        // The window's own Ctrl+C copies the login ID, whatever field holds the focus.
        Route{"CtrlC", keys({"ctrl+a", "ctrl+c"}), "clipboard", "login-id"},
        Route{"MenuOfTheRightButton", fromMenu(click(3, 1), "c"), "clipboard", "login-id"},
        Route{"MenuOfTheKeyboard", fromMenu(keys({"shift+F10"}), "p"), "clipboard", "secret1"},
        Route{"DoubleClick", click(1, 2), "primary", "notes"},
        Route{"SelectAll", keys({"ctrl+a"}), "primary", "notes of the slot"},
        Route{"ShiftEnd", keys({"ctrl+Home", "shift+End"}), "primary", "notes of the slot"}),
    testing_support::RowName());

// A drag of the notes' text into another program's window.
TEST_F(UnlockedMainWindow, DragOutOfTheNotesCarriesTheSecretMark) {
    QProcess target;
    target.start(QStringLiteral(DROP_TARGET), {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return target.canReadLine(); }, 10000))
        << "the drop target did not show";
    const QStringList ready = QString::fromUtf8(target.readLine()).trimmed().split(u' ');
    ASSERT_EQ(ready.value(0), "ready");
    focusNotes();
    form->controls().Memo->selectAll();
    const QPoint from = form->controls().Memo->viewport()->mapToGlobal(QPoint(12, 8));
    const auto at = [](QPoint p) {
        return QStringList{QString::number(p.x()), QString::number(p.y())};
    };
    const QPoint to(ready.value(1).toInt(), ready.value(2).toInt());
    xdotoolWhileRunning(QStringList{"mousemove"} + at(from) + QStringList{"mousedown", "1"} +
                        QStringList{"sleep", "0.2", "mousemove"} + at(from + QPoint(20, 0)) +
                        QStringList{"sleep", "0.2", "mousemove"} + at(from + QPoint(40, 0)) +
                        QStringList{"sleep", "0.3", "mousemove"} + at(to) +
                        QStringList{"sleep", "0.5", "mousemove"} + at(to + QPoint(5, 5)) +
                        QStringList{"sleep", "0.5", "mouseup", "1"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return target.state() == QProcess::NotRunning; }, 10000))
        << "nothing was dropped";
    const QStringList got = QString::fromUtf8(target.readAllStandardOutput()).split(u'\n');
    EXPECT_TRUE(got.contains(QStringLiteral("text: notes of the slot")))
        << got.join(u'|').toStdString();
    EXPECT_TRUE(got.contains(QStringLiteral("format: x-kde-passwordManagerHint")))
        << got.join(u'|').toStdString();
    EXPECT_TRUE(got.contains(QStringLiteral("hint: secret"))) << got.join(u'|').toStdString();
}

// Another program that takes the clipboard with its own text and keeps it until this test
// ends (xclip in the foreground, serving the text).
class OtherOwner {
  public:
    void take(const QString& text) {
        xclip_.start(QStringLiteral("xclip"),
                     {"-quiet", "-i", "-selection", "clipboard", "-loops", "0"});
        ASSERT_TRUE(xclip_.waitForStarted());
        xclip_.write(text.toUtf8());
        xclip_.closeWriteChannel();
        ASSERT_TRUE(
            QTest::qWaitFor([] { return !QApplication::clipboard()->ownsClipboard(); }, 5000))
            << "xclip did not take the clipboard";
    }
    ~OtherOwner() {
        if (xclip_.state() != QProcess::NotRunning) {
            xclip_.kill();
            xclip_.waitForFinished();
        }
    }

  private:
    QProcess xclip_;
};

// What happens after the password was copied with the real Ctrl+P, and how its time ends:
// the delay runs out, or the program ends.  Another program reads the clipboard then.
struct Meanwhile {
    const char* name;
    std::function<void(OtherOwner&)> act;
    bool programEnds;
    const char* left;  // what other programs get from the clipboard afterwards
};

class ClipboardForgets : public UnlockedMainWindow,
                         public ::testing::WithParamInterface<Meanwhile> {
  protected:
    OtherOwner other;
};

TEST_P(ClipboardForgets, ThePasswordUnlessAnotherProgramTookTheClipboard) {
    const Meanwhile& row = GetParam();
    using namespace std::chrono_literals;
    form->clipboard().setDelay(1h);  // ended by the test below
    form->controls().EditName->setFocus();
    xdotool({"key", "ctrl+p"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->clipboard().waiting(); }, 5000));
    EXPECT_EQ(asSeenByAnotherProgram(QStringLiteral("clipboard")), "secret1");
    EXPECT_EQ(form->controls().StatusBar1->currentMessage(),
              "パスワードをコピーしました。30 秒後にクリップボードから消します。");
    row.act(other);
    if (row.programEnds) {
        program.reset();
    } else {
        form->clipboard().setDelay(1ms);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form->clipboard().waiting(); }, 5000));
    }
    EXPECT_EQ(asSeenByAnotherProgram(QStringLiteral("clipboard")), QString::fromUtf8(row.left));
    // The password never stood in the primary selection.
    EXPECT_FALSE(primaryAsSeenByAnotherProgram().contains("secret1"));
}

void nothing(OtherOwner&) {}
void otherProgramTakesIt(OtherOwner& other) {
    other.take(QStringLiteral("theirs"));
}
void loginIdCopied(OtherOwner&) {
    xdotool({"key", "ctrl+c"});
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return QApplication::clipboard()->text() == QStringLiteral("login-id"); }, 5000));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ClipboardForgets,
    ::testing::Values(Meanwhile{"DelayRunsOut", nothing, false, ""},
                      Meanwhile{"ProgramEnds", nothing, true, ""},
                      Meanwhile{"TakenOverBeforeTheDelay", otherProgramTakesIt, false, "theirs"},
                      Meanwhile{"TakenOverBeforeTheEnd", otherProgramTakesIt, true, "theirs"},
                      Meanwhile{"LoginIdCopiedAfter", loginIdCopied, false, "login-id"}),
    testing_support::RowName());

}  // namespace
