// The start-up gate's activation rule on a real X server with a window manager: clicks and
// close requests go through the X server, not through Qt's own event delivery.
#include "core/password/keyfile.h"
#include "rigs/x11/x11_support.h"
#include "support/test_support.h"
#include "ui/app/program.h"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

using testing_support::PrintTo;  // rows print as their names

using testing_support::realClick;
using testing_support::TempFolder;
using testing_support::writeBytes;
using testing_support::xdotool;

// The id in decimal, the form in which the tests hand it to xdotool and wmctrl. winId() makes the
// native window if there is none yet.
QString windowId(QWidget* w) {
    return QString::number(w->winId());
}

// Polls for up to five seconds while the event loop runs, because the window manager hands out
// focus some time after the request. It returns false on a timeout, so the caller chooses between
// ASSERT and EXPECT.
bool becomesActive(QWidget* w) {
    return QTest::qWaitFor([w] { return QApplication::activeWindow() == w; }, 5000);
}

// Gives each test a program of its own, working in a fresh folder with its own key.mkf. After
// SetUp the program is started but still at its password window; tests that need the main window
// call unlock() first.
class RealActivation : public ::testing::Test {
  protected:
    // The bytes of key.mkf, overridden by fixtures that need another start. SetUp asks for them
    // after the object is fully built, so the override is the one that runs.
    virtual std::string keyFile() const { return "pw"; }

    // The key file is written before the program is made and started, so the start already finds
    // it. When the last assertion fails, GoogleTest skips the test body but still runs TearDown.
    void SetUp() override {
        writeBytes(folder / "key.mkf", keyFile());
        program = std::make_unique<app::Program>(qt::realDesktop(folder.path()));
        form = &program->Form1();
        program->start();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    }
    // The program ends here while the folder, a member, still exists. The working directory is
    // then moved out, so that the process does not stand in the test's folder when that goes away.
    void TearDown() override {
        program.reset();
        std::filesystem::current_path(std::filesystem::temp_directory_path());
    }
    // Takes the program past the gate with a real click; an enabled main window is the sign that
    // it worked. The closing pause lets late activations pass, so that a spy made afterwards
    // starts from a quiet state.
    void unlock() {
        ASSERT_NO_FATAL_FAILURE(testing_support::unlockWithRealClick(*program));
        ASSERT_TRUE(form->isEnabled());
        QTest::qWait(200);
    }
    // A point of the main window that the password windows do not cover.
    void clickMainWindow() { realClick(form, {250, 260}); }

    // Declared before the program so that it is also destroyed after it. The form pointer below is
    // only borrowed from the program and is no longer valid once TearDown has reset that.
    TempFolder folder;
    std::unique_ptr<app::Program> program;
    app::TForm1* form = nullptr;
};

// An empty key file means that no password is set, so the start shows the setting window (FormKey)
// instead of asking for a password.
class NoPasswordX11 : public RealActivation {
  protected:
    std::string keyFile() const override { return ""; }
};

TEST_F(NoPasswordX11, ClickingTheMainWindowBringsTheSettingWindowBack) {
    auto* formKey = &program->FormKey();
    ASSERT_TRUE(becomesActive(formKey));
    QTest::qWait(500);  // the window manager may still be handing out focus from the start
    // Made only after the start has settled, so that the count holds nothing but the activations
    // caused by the clicks below.
    QSignalSpy gate(form->activation(), &qt::ActivationWatcher::activated);
    // The second round shows that the gate still runs after it has already sent the focus back
    // once. The count must be 1 after the first click and 2 after the second.
    for (int i = 1; i <= 2; ++i) {
        clickMainWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate.count() >= i; }, 5000));
        EXPECT_TRUE(becomesActive(formKey));
        // The wait above returns as soon as the count reaches i, so a surplus activation needs
        // this time to arrive before the exact comparison can notice it.
        QTest::qWait(300);
        EXPECT_EQ(gate.count(), i) << "one activation, one run of the gate";
    }
}

// The main window becomes active again when its own message box closes, yet that return must not
// count as an activation for the gate.
TEST_F(RealActivation, MessageBoxClosingDoesNotRunTheGate) {
    unlock();
    QSignalSpy gate(form->activation(), &qt::ActivationWatcher::activated);
    bool answered = false;
    // Queued before the click, because a modal box can hold up the code that opened it until it is
    // answered. The timer fires in whichever event loop is running then, including the box's own.
    QTimer::singleShot(300, [&] {
        const bool open =
            QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 5000);
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Set before Escape is sent, so it proves only that a message box was open. That the box
        // closed again is shown by the main window becoming active below.
        answered = open && box != nullptr;
        xdotool({"key", "Escape"});
    });
    realClick(form->controls().ButtonDelete, {10, 10});
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 5000));
    EXPECT_TRUE(becomesActive(form)) << "the window active before is active again";
    // Zero is also the count before anything happens, so the check means something only after a
    // late activation has had time to come in.
    QTest::qWait(300);
    EXPECT_EQ(gate.count(), 0);
}

// The counterpart of the message box case: when the change window hides while active, the main
// window's return does run the gate, exactly once.
TEST_F(RealActivation, ChangeWindowHidingWhileActiveRunsTheGateOnce) {
    unlock();
    // Started before the change window opens, so the final count of 1 covers both the loss of
    // focus to that window and the return from it.
    QSignalSpy gate(form->activation(), &qt::ActivationWatcher::activated);
    realClick(form->controls().KeyChange, {10, 10});
    ASSERT_TRUE(becomesActive(&program->KeyChanger()));
    xdotool({"key", "alt+F4"});  // the window manager's close request
    ASSERT_TRUE(QTest::qWaitFor([&] { return !program->KeyChanger().isVisible(); }, 5000));
    EXPECT_TRUE(becomesActive(form));
    QTest::qWait(300);
    EXPECT_EQ(gate.count(), 1);
}

// Two windows close in a row here, the message box and then the change window it belongs to.
// Together they must give one run of the gate, not one for each.
TEST_F(RealActivation, ChangeConfirmedInItsMessageBoxHidesAndRunsTheGateOnce) {
    unlock();
    realClick(form->controls().KeyChange, {10, 10});
    auto* changer = &program->KeyChanger();
    ASSERT_TRUE(becomesActive(changer));
    changer->Editkc->setText("new1");
    QSignalSpy gate(form->activation(), &qt::ActivationWatcher::activated);
    QTimer::singleShot(300, [] {
        if (QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 5000)) {
            xdotool({"key", "y"});  // はい(Y)
        }
    });
    realClick(changer->Button1, {10, 10});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !changer->isVisible(); }, 5000));
    EXPECT_TRUE(becomesActive(form));
    QTest::qWait(300);
    EXPECT_EQ(gate.count(), 1);
    // Reads the file itself, so the test also proves that the new password reached the disk and
    // not just the running program.
    EXPECT_TRUE(password::matchesStoredKey("new1", testing_support::readBytes(folder / "key.mkf")));
}

// Answers the next message box with Escape (キャンセル), keeping its text in `asked`.
void answerNextQuestionWithEscape(QString& asked) {
    // The call returns at once and the lambda runs later, so the caller's string must live until
    // the question is answered. The text is stored before Escape goes out; it stays empty if the
    // modal widget is not a message box.
    QTimer::singleShot(300, [&asked] {
        if (QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 5000)) {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                asked = box->text();
            }
            xdotool({"key", "Escape"});  // キャンセル
        }
    });
}

// The change window is a window of its own, not kept over the main window: clicking the main
// window brings the main window to the front, and the controls the change window covered
// (終了 among them) can be clicked.
TEST_F(RealActivation, ClickingTheMainWindowBringsItOverTheChangeWindow) {
    unlock();
    form->controls().EditName->setFocus();
    // The typed text is the unsaved change that the save question at the end asks about.
    QTest::keyClicks(form->controls().EditName, "typed");
    realClick(form->controls().KeyChange, {10, 10});
    auto* changer = &program->KeyChanger();
    ASSERT_TRUE(becomesActive(changer));
    QToolButton* quit = form->controls().CloseBtn;
    // Checks the test's own premise at the very point clicked later. If the change window did not
    // cover the button, the click would reach it without the main window having come to the front.
    ASSERT_TRUE(changer->frameGeometry().contains(quit->mapToGlobal(QPoint(10, 10))))
        << "the change window covers 終了";

    clickMainWindow();
    ASSERT_TRUE(becomesActive(form));
    QString asked;
    answerNextQuestionWithEscape(asked);
    realClick(quit, {10, 10});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !asked.isEmpty(); }, 5000))
        << "the click reached 終了";
    EXPECT_EQ(asked, QStringLiteral("ファイルが変更されています。保存しますか？"));
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(changer->isVisible()) << "the change window stays open behind";
}

// The program starts with an empty key file, which is then deleted under it. Removing it only
// after the base SetUp keeps the start itself the same as in NoPasswordX11.
class NoKeyFileX11 : public NoPasswordX11 {
  protected:
    void SetUp() override {
        NoPasswordX11::SetUp();
        std::filesystem::remove(folder / "key.mkf");
    }
};

// Setting a password opens two boxes in turn, a question and then an error. Afterwards nothing may
// have been set: no file, no key in memory, and the setting window still active.
TEST_F(NoKeyFileX11, SettingSaysWhyAndTheWindowComesStraightBack) {
    auto* formKey = &program->FormKey();
    ASSERT_TRUE(becomesActive(formKey));
    formKey->EditKey->setText("abc");
    QString error;
    QTimer::singleShot(300, [&error] {
        if (QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 5000)) {
            xdotool({"key", "Return"});  // OK
        }
        // Armed only after the first box has been answered. It waits for the critical icon, so the
        // question, if still closing, is not taken for the error box.
        QTimer::singleShot(300, [&error] {
            const auto errorBox = [] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                return box != nullptr && box->icon() == QMessageBox::Critical ? box : nullptr;
            };
            if (QTest::qWaitFor([&] { return errorBox() != nullptr; }, 5000)) {
                // The text is copied before Return is sent, since the box may be gone once it has
                // been answered.
                error = errorBox()->text();
                xdotool({"key", "Return"});
            }
        });
    });
    realClick(formKey->ButtonSet, {10, 10});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !error.isEmpty(); }, 8000));
    EXPECT_TRUE(error.contains("key.mkf"));
    QTest::qWait(800);
    EXPECT_FALSE(std::filesystem::exists(folder / "key.mkf"));
    EXPECT_TRUE(formKey->isVisible());
    EXPECT_TRUE(becomesActive(formKey));
    EXPECT_TRUE(form->gate().mainKey().empty());
}

// The change window stays open while another program takes the focus. Clicking the main window
// then activates it, but because the focus comes from outside the program, the gate must not run.
TEST_F(RealActivation, ComingBackFromAnotherProgramDoesNotRunTheGate) {
    unlock();
    realClick(form->controls().KeyChange, {10, 10});
    ASSERT_TRUE(becomesActive(&program->KeyChanger()));
    QSignalSpy gate(form->activation(), &qt::ActivationWatcher::activated);
    QProcess other;
    other.start(QStringLiteral("xmessage"), {"-geometry", "+700+50", "another program"});
    ASSERT_TRUE(other.waitForStarted());
    // Qt reports no active window when none of this application's own windows has the focus, which
    // is how the switch to the other program is seen.
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeWindow() == nullptr; }, 5000))
        << "the other program takes the focus";
    clickMainWindow();
    EXPECT_TRUE(becomesActive(form));
    QTest::qWait(300);
    EXPECT_EQ(gate.count(), 0);
    other.kill();
    other.waitForFinished();
}

// The window manager's close request (Alt+F4) asks the save question; Cancel keeps going.
TEST_F(RealActivation, WindowManagersCloseAsksTheSaveQuestion) {
    unlock();
    form->controls().EditName->setFocus();
    QTest::keyClicks(form->controls().EditName, "typed");
    QString asked;
    answerNextQuestionWithEscape(asked);
    xdotool({"key", "--window", windowId(form), "alt+F4"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !asked.isEmpty(); }, 5000));
    EXPECT_EQ(asked, QStringLiteral("ファイルが変更されています。保存しますか？"));
    QTest::qWait(300);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->controls().EditName->text(), "typed");
}

// The session manager asks to end the session (run under tests/rigs/x11/session_manager).
struct SessionCase {
    const char* name;
    QMessageBox::StandardButton answer;  // to the save question
    // Text that must appear in the session log after the request to end the session.
    const char* logged;
    // Whether the main window is expected to be gone once the answer has taken effect.
    bool ends;
};

class SessionEnd : public RealActivation, public ::testing::WithParamInterface<SessionCase> {};

// Both variables must be set before this is called, as a null pointer would be passed on
// otherwise; the test checks them first and skips itself if either is missing.
std::string sessionLog() {
    return testing_support::readBytes(std::getenv("TEST_SESSION_LOG"));
}

TEST_P(SessionEnd, AsksTheSaveQuestionAndCancelDeclinesTheEnd) {
    if (std::getenv("SESSION_MANAGER") == nullptr || std::getenv("TEST_SESSION_LOG") == nullptr) {
        GTEST_SKIP() << "needs tests/rigs/x11/session_manager";
    }
    unlock();
    form->controls().EditName->setFocus();
    QTest::keyClicks(form->controls().EditName, "typed");
    // Remembers where the log ends now, so that only text added later is searched and an entry
    // from an earlier row cannot satisfy the check.
    const std::size_t logged = sessionLog().size();
    // The question opens from deep inside the session's request: answer it from a timer
    // that only looks, never waits.
    QString asked;
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The timer keeps firing, so the empty string doubles as the mark that no answer has been
        // given yet; the question is answered once only.
        if (box != nullptr && box->isVisible() && asked.isEmpty()) {
            asked = box->text();
            box->button(GetParam().answer)->click();
        }
    });
    // The timer must be running before the signal is sent. The signal goes to the parent process,
    // so the test program has to be a direct child of the session manager.
    answerer.start(200);
    ::kill(::getppid(), SIGUSR1);  // the session manager begins to end the session
    ASSERT_TRUE(QTest::qWaitFor([&] { return !asked.isEmpty(); }, 8000));
    EXPECT_EQ(asked, QStringLiteral("ファイルが変更されています。保存しますか？"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return sessionLog().substr(logged).find(GetParam().logged) != std::string::npos; },
        5000))
        << sessionLog();
    // The log entry can appear before the program has finished closing its window, so the
    // visibility is read a little later.
    QTest::qWait(500);
    EXPECT_EQ(form->isVisible(), !GetParam().ends);
}

// Cancel must be logged as cancel=1 and leaves the window open; No must be logged as cancel=0 and
// lets the window go.
INSTANTIATE_TEST_SUITE_P(
    Answers, SessionEnd,
    ::testing::Values(SessionCase{"Cancel", QMessageBox::Cancel, "interact-done cancel=1", false},
                      SessionCase{"No", QMessageBox::No, "interact-done cancel=0", true}),
    testing_support::RowName());

// Closed from the task bar while minimized: the window comes back to show the question.
TEST_F(RealActivation, CloseWhileMinimizedShowsTheQuestion) {
    unlock();
    form->controls().EditName->setFocus();
    QTest::keyClicks(form->controls().EditName, "typed");
    xdotool({"windowminimize", windowId(form)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->isMinimized(); }, 5000));
    bool shownOverTheWindow = false;
    QTimer::singleShot(300, [&] {
        if (QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 5000)) {
            QWidget* box = QApplication::activeModalWidget();
            // Waits for the box to be on the screen first and only then reads the main window's
            // state, so true means that the question was showing with the window restored.
            shownOverTheWindow = QTest::qWaitForWindowExposed(box) && !form->isMinimized();
            xdotool({"key", "Escape"});
        }
    });
    // Blocks until wmctrl has ended and checks its exit code. The close request it causes is
    // handled when the wait below runs the event loop.
    ASSERT_EQ(QProcess::execute(QStringLiteral("wmctrl"), {"-i", "-c", windowId(form)}), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownOverTheWindow; }, 5000));
    QTest::qWait(300);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->isMinimized());
}

// Minimizing the main window while a password window is shown, then restoring it through
// the window manager: both come back and stay, the password window with its typed text.
struct MinimizeCase {
    const char* name;
    const char* keyFile;  // "" : no password set
    bool unlocked;        // past the gate before the password window is shown
    // Functions rather than pointers to the windows, because the rows are built before any fixture
    // has made a program.
    keywindows::PasswordWindow& (*companion)(app::Program&);
    qt::CodePageLineEdit* (*field)(app::Program&);
};

class MinimizeWithCompanion : public RealActivation,
                              public ::testing::WithParamInterface<MinimizeCase> {
  protected:
    // Lets each row choose its start: "pw" leads to the password prompt, an empty file to the
    // setting window.
    std::string keyFile() const override { return GetParam().keyFile; }
};

TEST_P(MinimizeWithCompanion, RestoringBringsBothBackAndTheyStay) {
    const auto& row = GetParam();
    // The start itself shows FormPass or FormKey, but the change window opens only from the
    // unlocked main window.
    if (row.unlocked) {
        unlock();
        realClick(form->controls().KeyChange, {10, 10});
    }
    QWidget* companion = &row.companion(*program);
    ASSERT_TRUE(becomesActive(companion));
    // A recognisable text, compared again at the end, shows that the field was not cleared on the
    // way.
    row.field(*program)->setText("abc");
    QTest::qWait(300);

    xdotool({"windowminimize", windowId(form)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->isMinimized(); }, 5000));
    // Only the main window was told to minimize; the password window has to disappear along with
    // it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !companion->isVisible(); }, 5000));
    QTest::qWait(500);

    xdotool({"windowactivate", windowId(form)});  // as the task bar restores a window
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isMinimized(); }, 5000));
    QTest::qWait(1500);  // a restore undone by the window manager would show by now
    EXPECT_FALSE(form->isMinimized());
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(companion->isVisible());
    EXPECT_FALSE(companion->isMinimized());
    EXPECT_EQ(row.field(*program)->text(), "abc");
}

// The lambdas capture nothing, so they convert to the plain function pointers of MinimizeCase. The
// written return type is needed for the windows, since a deduced one would drop the reference.
INSTANTIATE_TEST_SUITE_P(
    Windows, MinimizeWithCompanion,
    ::testing::Values(
        MinimizeCase{"FormPass", "pw", false,
                     [](app::Program& p) -> keywindows::PasswordWindow& { return p.FormPass(); },
                     [](app::Program& p) { return p.FormPass().EditPassIn; }},
        MinimizeCase{"FormKey", "", false,
                     [](app::Program& p) -> keywindows::PasswordWindow& { return p.FormKey(); },
                     [](app::Program& p) { return p.FormKey().EditKey; }},
        MinimizeCase{"KeyChanger", "pw", true,
                     [](app::Program& p) -> keywindows::PasswordWindow& { return p.KeyChanger(); },
                     [](app::Program& p) { return p.KeyChanger().Editkc; }}),
    testing_support::RowName());

}  // namespace
