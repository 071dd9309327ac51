// The wait cursor while a key is derived: setting, changing and entering the password each
// take a noticeable moment, and only that moment; questions are asked with the usual cursor.
#include "core/fs/safe_file.h"
#include "core/password/keyfile.h"
#include "qt/widgets.h"
#include "support/fault_support.h"
#include "support/program_fixture.h"

#include <gtest/gtest.h>
#include <QGuiApplication>

namespace {

using qt::Answer;
using qt::BusyCursor;
using testing_support::busyWhile;
using testing_support::readBytes;

// BusyCursor objects can nest: leaving the inner block must not bring the usual cursor back while
// the outer object still lives.
TEST(BusyCursor, ShowsTheWaitCursorWhileItLives) {
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    {
        BusyCursor outer;
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        EXPECT_TRUE(BusyCursor::shown());
        {
            BusyCursor inner;
            EXPECT_TRUE(BusyCursor::shown());
        }
        EXPECT_TRUE(BusyCursor::shown());
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_FALSE(BusyCursor::shown());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// Counts as a failure both a question asked under the wait cursor and an override cursor left over
// at the end.
class Busy : public testing_support::ProgramTest {
  protected:
    void SetUp() override {
        // Questions are asked with the usual cursor.
        auto ask = fake.desktop.ask;
        // The original ask is copied first, because the lambda replaces the very member it
        // forwards to. Wrapping before the base SetUp puts the check in place before that set-up
        // runs.
        fake.desktop.ask = [this, ask](QWidget* parent, const qt::Question& q) {
            // The flag keeps its value once true, so a later question with the usual cursor can't
            // hide an earlier bad one.
            busyAtQuestion = busyAtQuestion || QGuiApplication::overrideCursor() != nullptr;
            return ask(parent, q);
        };
        testing_support::ProgramTest::SetUp();
    }
    void TearDown() override {
        // Checked before the base TearDown takes the program down, so the cursor state is the one
        // the test body left.
        EXPECT_FALSE(busyAtQuestion);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the cursor came back";
        testing_support::ProgramTest::TearDown();
    }
    bool busyAtQuestion = false;
};

class BusyNoPassword : public Busy {
  protected:
    std::optional<std::string> keyFile() const override { return std::string(); }
    bool startUnlocked() const override { return false; }
};

TEST_F(BusyNoPassword, SettingThePassword) {
    typeInto(program->FormKey().EditKey, "abc");
    // Queued before the click, since the question is asked and answered while the click is still
    // being handled.
    fake.answers = {Answer::Ok};
    EXPECT_TRUE(busyWhile([&] { click(program->FormKey().ButtonSet); }));
    // Reading the stored key back shows that the busy moment belonged to a password that was
    // really set.
    EXPECT_TRUE(password::matchesStoredKey("abc", readBytes(folder / "key.mkf")));
}

TEST_F(BusyNoPassword, NotWhenTheSettingIsCancelled) {
    typeInto(program->FormKey().EditKey, "abc");
    fake.answers = {Answer::Cancel};
    EXPECT_FALSE(busyWhile([&] { click(program->FormKey().ButtonSet); }));
}

TEST_F(Busy, ChangingThePassword) {
    form->KeyChangeClick();
    settle();
    typeInto(program->KeyChanger().Editkc, "new");
    fake.answers = {Answer::Yes};
    EXPECT_TRUE(busyWhile([&] { click(program->KeyChanger().Button1); }));
    EXPECT_TRUE(password::matchesStoredKey("new", readBytes(folder / "key.mkf")));
}

TEST_F(BusyNoPassword, FailedWriteShowsItsErrorWithTheUsualCursor) {
    typeInto(program->FormKey().EditKey, "abc");
    fake.answers = {Answer::Ok};
    // Starts as true so that the last check also fails if showError is never called.
    bool busyAtError = true;
    auto showError = program->desktop().showError;
    program->desktop().showError = [&](QWidget* parent, const QString& message) {
        busyAtError = QGuiApplication::overrideCursor() != nullptr;
        // Forwarding keeps the message in fake.errors, which the size check below needs.
        showError(parent, message);
    };
    {
        // The block limits the failing writes to the click, so the checks and the tear-down run
        // with normal writes.
        const testing_support::FailingWrites failing(1, ENOSPC);
        click(program->FormKey().ButtonSet);
    }
    ASSERT_EQ(fake.errors.size(), 1u);
    EXPECT_FALSE(busyAtError);
}

}  // namespace
