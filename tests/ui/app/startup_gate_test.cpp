#include "core/fs/safe_file.h"
#include "core/password/keyfile.h"
#include "support/fault_support.h"
#include "support/program_fixture.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QSignalSpy>
#include <QTimer>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using testing_support::PrintTo;  // rows print as their names

using qt::Answer;
using testing_support::readBytes;
using testing_support::writeBytes;

using testing_support::kPythonVerifier;  // the password "abc123"

class Gate : public testing_support::ProgramTest {
  protected:
    bool startUnlocked() const override { return false; }
    bool active(QWidget* w) const { return QApplication::activeWindow() == w; }
    // The companion windows made so far, by class, in the order of their making: the start
    // makes only the one the gate shows.
    std::vector<std::string> made() const {
        std::vector<std::string> names;
        for (const QWidget* w : program->companions().made()) {
            names.emplace_back(w->metaObject()->className());
        }
        return names;
    }
};

// No password stored.
class NoPassword : public Gate {
  protected:
    std::optional<std::string> keyFile() const override { return std::string(); }
};

TEST_F(NoPassword, SettingWindowComesToTheFrontAtStart) {
    EXPECT_EQ(made(), std::vector<std::string>{"keywindows::TFormKey"});
    EXPECT_TRUE(program->FormKey().isVisible());
    EXPECT_TRUE(active(&program->FormKey()));
    EXPECT_TRUE(form->isEnabled());
    EXPECT_FALSE(program->FormPass().isVisible());
    EXPECT_EQ(program->FormKey().windowTitle(), "パスワードの設定");
    EXPECT_EQ(program->FormKey().pos(), QPoint(362, 213));
    EXPECT_EQ(program->FormKey().size(), QSize(205, 135));
}

TEST_F(NoPassword, EmptyFieldSetsNothing) {
    click(program->FormKey().ButtonSet);
    EXPECT_TRUE(fake.questions.empty());
    EXPECT_EQ(readBytes(folder / "key.mkf"), "");
}

TEST_F(NoPassword, CancelKeepsTheWindowOpenAndWritesNothing) {
    typeInto(program->FormKey().EditKey, "abc");
    fake.answers = {Answer::Cancel};
    click(program->FormKey().ButtonSet);
    ASSERT_EQ(fake.questions.size(), 1u);
    EXPECT_EQ(fake.questions[0].text, QStringLiteral("パスワードの設定を実行します。"));
    EXPECT_EQ(fake.questions[0].title, QStringLiteral("パスワードの設定"));
    EXPECT_EQ(fake.questions[0].buttons, qt::Buttons::OkCancel);
    EXPECT_TRUE(program->FormKey().isVisible());
    EXPECT_EQ(readBytes(folder / "key.mkf"), "");
    EXPECT_TRUE(form->gate().mainKey().empty());
}

TEST_F(NoPassword, SettingWithOkOpensTheMainWindow) {
    typeInto(program->FormKey().EditKey, QStringLiteral("鍵ab"));
    fake.answers = {Answer::Ok};
    click(program->FormKey().ButtonSet);
    settle();
    const std::string line = readBytes(folder / "key.mkf");
    EXPECT_EQ(form->gate().mainKey(), line);
    EXPECT_TRUE(
        password::matchesStoredKey("\x8c\xae"
                                   "ab",
                                   line));
    EXPECT_TRUE(form->gate().keyPassed());
    EXPECT_FALSE(program->FormKey().isVisible());
    EXPECT_TRUE(program->FormKey().EditKey->text().isEmpty()) << "the password is not kept";
    EXPECT_TRUE(active(form));
    EXPECT_TRUE(form->isEnabled());
}

TEST_F(NoPassword, ActivatingTheMainWindowFromTheSettingWindowBringsItBack) {
    form->activateWindow();
    settle();
    EXPECT_TRUE(active(&program->FormKey()));
}

TEST_F(NoPassword, ClosingTheSettingWindowBringsItStraightBack) {
    program->FormKey().close();
    settle();
    EXPECT_TRUE(program->FormKey().isVisible());
    EXPECT_TRUE(active(&program->FormKey()));
}

TEST_F(NoPassword, MessageBoxClosingDoesNotRunTheGate) {
    QSignalSpy gate(form->activation(), &qt::ActivationWatcher::activated);
    form->activateWindow();
    settle();
    ASSERT_EQ(gate.count(), 1);
    fake.answers = {Answer::Cancel};
    click(form->controls().ButtonDelete);
    settle();
    EXPECT_EQ(gate.count(), 1);
}

// No key file at all: no password can be stored.
class NoKeyFile : public Gate {
  protected:
    std::optional<std::string> keyFile() const override { return std::nullopt; }
};

TEST_F(NoKeyFile, SettingSaysWhereTheKeyFileBelongsAndTheWindowStays) {
    typeInto(program->FormKey().EditKey, "abc");
    fake.answers = {Answer::Ok};
    click(program->FormKey().ButtonSet);
    settle();
    EXPECT_FALSE(std::filesystem::exists(folder / "key.mkf"));
    ASSERT_EQ(fake.errors.size(), 1u);
    EXPECT_TRUE(fake.errors[0].contains("key.mkf"));
    EXPECT_TRUE(fake.errors[0].contains(QString::fromStdString(folder.path().string())));
    EXPECT_TRUE(fake.errors[0].contains(QStringLiteral("空のファイル key.mkf を作って")));
    EXPECT_TRUE(form->gate().mainKey().empty());
    EXPECT_TRUE(program->FormKey().isVisible());
    EXPECT_TRUE(active(&program->FormKey()));
}

// Both windows that write the key file meet a missing one alike: the same message, nothing
// created, the window kept open for the next try.
TEST_F(NoKeyFile, SettingAndChangingSayTheSame) {
    struct Window {
        QWidget* window;
        qt::CodePageLineEdit* field;
        QPushButton* button;
        Answer accept;
    };
    for (const Window& w : {Window{&program->FormKey(), program->FormKey().EditKey,
                                   program->FormKey().ButtonSet, Answer::Ok},
                            Window{&program->KeyChanger(), program->KeyChanger().Editkc,
                                   program->KeyChanger().Button1, Answer::Yes}}) {
        fake.errors.clear();
        click(form->controls().KeyChange);
        settle();
        typeInto(w.field, "abc");
        fake.answers = {w.accept};
        click(w.button);
        settle();
        ASSERT_EQ(fake.errors.size(), 1u) << w.window->objectName().toStdString();
        EXPECT_EQ(fake.errors[0],
                  QString::fromStdString(password::missingKeyFileMessage(folder.path())));
        EXPECT_TRUE(w.window->isVisible()) << w.window->objectName().toStdString();
        EXPECT_FALSE(std::filesystem::exists(folder / "key.mkf"));
        EXPECT_TRUE(form->gate().mainKey().empty());
    }
}

// A password stored by another implementation.
class Locked : public Gate {
  protected:
    std::optional<std::string> keyFile() const override { return kPythonVerifier; }
    void enter(const QString& password) {
        auto* field = program->FormPass().EditPassIn;
        field->clear();
        typeInto(field, password);
        click(program->FormPass().ButtonInput);
        settle();
    }
};

TEST_F(Locked, MainWindowIsDisabledBehindTheEntryWindow) {
    EXPECT_EQ(made(), std::vector<std::string>{"keywindows::TFormPass"});
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->isEnabled());
    EXPECT_TRUE(program->FormPass().isVisible());
    EXPECT_TRUE(program->FormPass().windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(program->FormPass().pos(), QPoint(362, 213));
    EXPECT_EQ(program->FormPass().size(), QSize(189, 103));
    EXPECT_FALSE(program->FormKey().isVisible());
}

// The entry window reads the key file when the gate first shows it: a key file damaged since
// the main window read it locks the program, and no entry window shows over it.
TEST_F(Locked, AKeyFileDamagedBeforeTheGateRunsLocksTheProgram) {
    program.reset();
    program = std::make_unique<app::Program>(fake.desktop);
    form = &program->Form1();
    writeBytes(folder / "key.mkf",
               "$pbkdf2-sha256$i=1000$ZGVmZ2hpamtsbW5vcHFyc$"
               "Epj1Z9SJB06+MnaWSUaGDiXnnC7bR0OmGo+Vd5Yn3Cs");
    program->start();
    settle();
    ASSERT_EQ(fake.errors.size(), 1u);
    EXPECT_TRUE(fake.errors[0].contains(QStringLiteral("壊れています")))
        << fake.errors[0].toStdString();
    EXPECT_FALSE(form->isEnabled());
    EXPECT_FALSE(program->FormPass().isVisible());
    EXPECT_EQ(form->gate().keyState(), password::KeyState::Damaged);
}

TEST_F(Locked, WrongOrEmptyPasswordKeepsItLockedWithTheText) {
    for (const QString& typed : {QStringLiteral("abc124"), QString()}) {
        enter(typed);
        EXPECT_FALSE(form->isEnabled());
        EXPECT_TRUE(program->FormPass().isVisible());
        EXPECT_TRUE(active(&program->FormPass()));
        EXPECT_EQ(program->FormPass().EditPassIn->text(), typed);
        EXPECT_TRUE(form->gate().keyPassed()) << "answered, rightly or wrongly";
    }
    EXPECT_TRUE(fake.questions.empty());
}

TEST_F(Locked, RightPasswordOpensTheMainWindowAndIsNotKept) {
    enter("abc124");
    enter("abc123");
    EXPECT_TRUE(form->isEnabled());
    EXPECT_FALSE(program->FormPass().isVisible());
    EXPECT_TRUE(active(form));
    EXPECT_EQ(program->FormPass().EditPassIn->text(), "");
    EXPECT_FALSE(program->FormPass().EditPassIn->isUndoAvailable());
    EXPECT_EQ(program->FormPass().entryKey(), "") << "the stored key is wiped once answered";
    EXPECT_EQ(form->gate().mainKey(), kPythonVerifier) << "still tells that a password is set";
}

// A verifier written by another tool: a byte-order mark, padding and a line end.
class OtherToolsVerifier : public Gate {
  protected:
    std::optional<std::string> keyFile() const override {
        return "\xEF\xBB\xBF$pbkdf2-sha256$i=01000$ZGVmZ2hpamtsbW5vcHFycw==$"
               "Epj1Z9SJB06+MnaWSUaGDiXnnC7bR0OmGo+Vd5Yn3Cs=\n";
    }
};

TEST_F(OtherToolsVerifier, ItsPasswordOpensTheMainWindow) {
    ASSERT_FALSE(form->isEnabled());
    typeInto(program->FormPass().EditPassIn, QStringLiteral("鍵ab"));
    click(program->FormPass().ButtonInput);
    settle();
    EXPECT_TRUE(form->isEnabled());
    EXPECT_TRUE(fake.errors.empty());
}

// A key file that is there but cannot be used: the main window stays locked, the error
// says why, and nothing may replace the key file.
struct UnusableKeyFile {
    const char* name;
    std::string content;
    bool lockedByAnotherProgram;
    QString error;
};

void PrintTo(const UnusableKeyFile& row, std::ostream* os) {
    *os << row.name;
}

class LockedOut : public Gate, public ::testing::WithParamInterface<UnusableKeyFile> {
  protected:
    std::optional<std::string> keyFile() const override { return std::nullopt; }
    void SetUp() override {
        writeBytes(folder / "key.mkf", GetParam().content);
        if (GetParam().lockedByAnotherProgram) {
            // Owner-only: a lock on it can only be another program of the user's.
            ::chmod((folder / "key.mkf").c_str(), 0600);
            otherProgram_.emplace(folder / "key.mkf");
        }
        Gate::SetUp();
    }
    void TearDown() override {
        otherProgram_.reset();
        Gate::TearDown();
    }
    void expectLockedAndUntouched() {
        EXPECT_TRUE(form->isVisible());
        EXPECT_FALSE(form->isEnabled());
        EXPECT_FALSE(program->FormKey().isVisible());
        EXPECT_FALSE(program->FormPass().isVisible());
        EXPECT_EQ(readBytes(folder / "key.mkf"), GetParam().content);
    }

    std::optional<testing_support::HeldByAnotherCopy> otherProgram_;
};

TEST_P(LockedOut, ShowsTheErrorOnceAndNeverUnlocksOrWrites) {
    EXPECT_TRUE(made().empty()) << "the gate shows no password window";
    ASSERT_EQ(fake.errors.size(), 1u);
    EXPECT_TRUE(fake.errors[0].contains(GetParam().error)) << fake.errors[0].toStdString();
    EXPECT_TRUE(fake.errors[0].contains(QString::fromStdString((folder / "key.mkf").string())));
    EXPECT_FALSE(form->controls().StatusBar1->currentMessage().isEmpty());
    expectLockedAndUntouched();

    // The hidden gate button, the setting and the change windows change nothing.
    form->KeyCreateClick();
    settle();
    expectLockedAndUntouched();
    for (auto* field : {program->FormKey().EditKey, program->KeyChanger().Editkc}) {
        typeInto(field, "new1");
    }
    program->FormKey().ButtonSetClick();
    program->KeyChanger().Button1Click();
    program->FormPass().EditPassIn->setText("abc123");
    program->FormPass().ButtonInputClick();
    settle();
    EXPECT_TRUE(fake.questions.empty());
    EXPECT_EQ(fake.errors.size(), 1u) << "one box, though the entry window read the key file too";
    expectLockedAndUntouched();
}

// The reason is told before the window is shown: the status bar shows it alone, the slot
// number coming back only once the message has gone.
TEST_P(LockedOut, TheStatusBarShowsOneTextAtATime) {
    const auto& c = form->controls();
    ASSERT_TRUE(c.StatusBar1->isVisible());
    EXPECT_FALSE(c.StatusBar1->currentMessage().isEmpty());
    EXPECT_FALSE(c.LabelSlot->isVisible()) << "the message covers the slot number";
    c.StatusBar1->clearMessage();
    EXPECT_TRUE(c.LabelSlot->isVisible());
    c.StatusBar1->showMessage(QStringLiteral("お知らせ"));
    EXPECT_FALSE(c.LabelSlot->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    KeyFiles, LockedOut,
    ::testing::Values(UnusableKeyFile{"LockedByAnotherProgram", "abc123", true,
                                      QStringLiteral("もう一つ起動しているこのプログラム")},
                      UnusableKeyFile{"DamagedVerifier",
                                      "$pbkdf2-sha256$i=1000$ZGVmZ2hpamtsbW5vcHFyc$"
                                      "Epj1Z9SJB06+MnaWSUaGDiXnnC7bR0OmGo+Vd5Yn3Cs",
                                      false, QStringLiteral("壊れています")},
                      UnusableKeyFile{
                          "CountBeyondSixtyFourBits",
                          "$pbkdf2-sha256$i=18446744073709551616$AAECAwQFBgcICQoLDA0ODw$"
                          "xb+50hdC6EyF48gF9vh51r5n8YGbaAMPL9fQgqyzKOs",
                          false, QStringLiteral("反復回数")}),
    testing_support::RowName());

TEST_F(Locked, HiddenEntryWindowLeavesTheMainWindowDisabled) {
    program->FormPass().close();
    settle();
    EXPECT_FALSE(program->FormPass().isVisible());
    EXPECT_FALSE(form->isEnabled());
}

TEST_F(Locked, ChangeTakesEffectOnlyAtTheNextStart) {
    enter("abc123");
    click(form->controls().KeyChange);
    settle();
    auto& changer = program->KeyChanger();
    EXPECT_TRUE(changer.isVisible());
    EXPECT_EQ(changer.pos(), QPoint(362, 210));
    EXPECT_EQ(changer.size(), QSize(181, 130));
    click(changer.Button1);
    EXPECT_TRUE(fake.questions.empty()) << "an empty field does nothing";
    typeInto(changer.Editkc, "new1");
    fake.answers = {Answer::No, Answer::Yes};
    click(changer.Button1);
    EXPECT_EQ(readBytes(folder / "key.mkf"), kPythonVerifier) << "No changes nothing";
    EXPECT_TRUE(changer.isVisible());
    click(changer.Button1);
    settle();
    ASSERT_EQ(fake.questions.size(), 2u);
    EXPECT_EQ(fake.questions[1].text, QStringLiteral("パスワードを変更します。よろしいですか？"));
    EXPECT_EQ(fake.questions[1].buttons, qt::Buttons::YesNoCancel);
    EXPECT_FALSE(changer.isVisible());
    EXPECT_TRUE(active(form));
    EXPECT_TRUE(password::matchesStoredKey("new1", readBytes(folder / "key.mkf")));
    EXPECT_EQ(form->gate().mainKey(), kPythonVerifier);
    EXPECT_TRUE(changer.Editkc->text().isEmpty()) << "the new password is not kept";

    // The next start asks for the new password.
    program.reset();
    app::Program next(fake.desktop);
    next.start();
    settle();
    next.FormPass().EditPassIn->setText("abc123");
    click(next.FormPass().ButtonInput);
    EXPECT_FALSE(next.Form1().isEnabled());
    next.FormPass().EditPassIn->setText("new1");
    click(next.FormPass().ButtonInput);
    EXPECT_TRUE(next.Form1().isEnabled());
}

TEST_F(Locked, PasswordFieldsTakeAtMostSixBytes) {
    for (auto* field : {program->FormPass().EditPassIn, program->FormKey().EditKey,
                        program->KeyChanger().Editkc}) {
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(field->testAttribute(Qt::WA_InputMethodEnabled));
        field->clear();
        typeInto(field, QStringLiteral("鍵鍵鍵鍵"));
        EXPECT_EQ(field->text(), QStringLiteral("鍵鍵鍵"));
        field->clear();
        typeInto(field, QStringLiteral("abcde鍵f"));
        EXPECT_EQ(field->text(), "abcdef");
    }
}

TEST_F(Locked, KeyFileErrorIsShownAndLeavesTheStoredKey) {
    enter("abc123");
    std::filesystem::remove(folder / "key.mkf");
    std::filesystem::create_directory(folder / "key.mkf");
    click(form->controls().KeyChange);
    typeInto(program->KeyChanger().Editkc, "x");
    fake.answers = {Answer::Yes};
    click(program->KeyChanger().Button1);
    EXPECT_TRUE(program->KeyChanger().isVisible()) << "a folder is no key file: nothing written";
    // As the setting window does, the change window says where the key file belongs.
    ASSERT_EQ(fake.errors.size(), 1u);
    EXPECT_EQ(fake.errors[0],
              QString::fromStdString(password::missingKeyFileMessage(folder.path())));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "key.mkf"));
    EXPECT_EQ(form->gate().mainKey(), kPythonVerifier);
    EXPECT_EQ(program->KeyChanger().Editkc->text(), "x") << "kept for the next try";
}

TEST_F(NoPassword, FailedKeyWriteShowsTheErrorAndKeepsTheWindow) {
    typeInto(program->FormKey().EditKey, "abc");
    fake.answers = {Answer::Ok};
    {
        const testing_support::FailingWrites failing(1, ENOSPC);
        click(program->FormKey().ButtonSet);
    }
    ASSERT_EQ(fake.errors.size(), 1u);
    EXPECT_TRUE(fake.errors[0].contains("key.mkf"));
    EXPECT_TRUE(program->FormKey().isVisible());
    EXPECT_TRUE(form->gate().mainKey().empty());
    EXPECT_FALSE(form->gate().keyPassed());
    EXPECT_EQ(readBytes(folder / "key.mkf"), "");
}

// A password stored with a raised count (kRaisedVerifier, 1,000,000 iterations): the check
// runs off the event loop.  The worker is held at the check until the test lets it go, so
// that no step of the test waits for the clock.
class RaisedCount : public Locked {
  protected:
    std::optional<std::string> keyFile() const override { return testing_support::kRaisedVerifier; }
    void TearDown() override {
        held.releaseAll();
        Locked::TearDown();
    }
    // Runs f during the next check, once the worker has come to check number n.
    void duringCheck(int n, std::function<void()> f) {
        QTimer::singleShot(0, &program->FormPass(), [this, n, f] {
            held.waitUntilBegun(n);
            if (!program->FormPass().isChecking()) {
                ADD_FAILURE() << "the entry window waits for no check";
                held.releaseAll();
                return;
            }
            f();
        });
    }

    testing_support::HeldChecks held;
};

// Counts a widget's paint events.
class PaintCount : public QObject {
  public:
    explicit PaintCount(QWidget* w) { w->installEventFilter(this); }
    int count = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::Paint;
        return false;
    }
};

TEST_F(RaisedCount, TheWindowsAnswerWhileTheCheckRunsAndTheRightPasswordOpens) {
    auto& entry = program->FormPass();
    typeInto(entry.EditPassIn, "abc123");
    PaintCount paints(&entry);
    int paintsBefore = 0;
    int turns = 0;
    QTimer turning;  // fires at every turn of the event loop
    QObject::connect(&turning, &QTimer::timeout, &entry, [&] {
        // Three turns and a repaint while the worker was held: the check may end.
        if (++turns >= 3 && paints.count > paintsBefore) {
            turning.stop();
            held.release();
        } else if (turns == 10000) {
            ADD_FAILURE() << "no repaint in 10,000 turns of the event loop";
            turning.stop();
            held.release();
        }
    });
    duringCheck(1, [&] {
        EXPECT_FALSE(form->isEnabled()) << "locked while the check runs";
        EXPECT_TRUE(qt::BusyCursor::shown());
        // A second 入力, by the mouse or the keyboard, starts nothing.
        click(entry.ButtonInput);
        entry.ButtonInput->setFocus();
        QTest::keyClick(entry.ButtonInput, Qt::Key_Return);
        EXPECT_TRUE(entry.isChecking());
        paintsBefore = paints.count;
        entry.update();
        turning.start(0);
    });
    click(entry.ButtonInput);
    EXPECT_FALSE(turning.isActive());
    EXPECT_GE(turns, 3);
    EXPECT_EQ(held.begun(), 1) << "one check";
    EXPECT_FALSE(entry.isChecking());
    EXPECT_FALSE(qt::BusyCursor::shown());
    settle();
    EXPECT_TRUE(form->isEnabled());
    EXPECT_FALSE(entry.isVisible());
    EXPECT_TRUE(active(form));
    EXPECT_EQ(entry.EditPassIn->text(), "");
    EXPECT_EQ(entry.entryKey(), "");
}

TEST_F(RaisedCount, HidingTheEntryWindowDropsTheAnswerOfEvenTheRightPassword) {
    auto& entry = program->FormPass();
    typeInto(entry.EditPassIn, "abc123");
    duringCheck(1, [&] {
        entry.close();   // hides it
        held.release();  // the derivation runs to its end, and its answer is lost
    });
    click(entry.ButtonInput);
    EXPECT_FALSE(entry.isChecking());
    EXPECT_FALSE(entry.isVisible());
    EXPECT_FALSE(form->isEnabled());
    EXPECT_FALSE(form->gate().keyPassed()) << "not answered";
    EXPECT_EQ(entry.entryKey(), testing_support::kRaisedVerifier);

    // The gate brings the entry window back; the next check comes after the dropped one,
    // which ends meanwhile without a word.
    form->KeyCreateClick();
    settle();
    ASSERT_TRUE(entry.isVisible());
    EXPECT_FALSE(form->isEnabled());
    duringCheck(2, [&] {
        QCoreApplication::processEvents();  // the first check's answer would be here by now
        EXPECT_FALSE(form->isEnabled()) << "the dropped answer opened nothing";
        held.release();
    });
    click(entry.ButtonInput);
    EXPECT_TRUE(form->isEnabled());
    EXPECT_TRUE(form->gate().keyPassed());
}

// Closing the main window ends the program's event loop, and with it the wait.
TEST_F(RaisedCount, TheEndOfTheProgramDropsTheAnswer) {
    auto& entry = program->FormPass();
    typeInto(entry.EditPassIn, "abc123");
    bool clicked = false;
    QTimer::singleShot(0, &entry, [&] {
        click(entry.ButtonInput);
        clicked = true;
    });
    duringCheck(1, [&] {
        form->close();
        held.release();
    });
    EXPECT_EQ(QApplication::exec(), 0);
    // The last window's closing also posted a quit, which would end the next tests' event
    // loops at once (QCoreApplication::exit outside exec lasts until the next exec ends).
    QCoreApplication::removePostedEvents(qApp, QEvent::Quit);
    EXPECT_TRUE(clicked);
    EXPECT_FALSE(entry.isChecking());
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(entry.isVisible());
    EXPECT_FALSE(form->isEnabled());
    EXPECT_FALSE(form->gate().keyPassed());
    EXPECT_EQ(entry.entryKey(), testing_support::kRaisedVerifier);
    EXPECT_TRUE(fake.questions.empty());
}

}  // namespace
