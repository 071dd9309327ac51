/*
 * Checks that a secret put on the clipboard is taken off again, either when its delay runs out or
 * when the object holding it is destroyed, but only while the clipboard still holds that very
 * copy. Each table row changes the clipboard in between and is run through both endings. All tests
 * share the application's one clipboard, so each pass first puts a known text on it.
 */
#include "qt/clipboard.h"

#include "support/test_support.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTest>

#include <chrono>
#include <functional>
#include <memory>

namespace {

using namespace std::chrono_literals;
using testing_support::PrintTo;

QString clipboardText() {
    return QApplication::clipboard()->text();
}

// What happens to the clipboard after a secret copy, and what it holds once the copy's time
// is up or the program ends.
struct AfterCopy {
    const char* name;
    std::function<void()> meanwhile;
    // Expected text after either ending; the earlier "before" is not restored, so a removed secret
    // leaves an empty string.
    QString left;
};

class ForgettingClipboard : public ::testing::TestWithParam<AfterCopy> {
  protected:
    void SetUp() override { QApplication::clipboard()->setText("before"); }
};

TEST_P(ForgettingClipboard, TakesItsCopyOffOnlyWhileTheClipboardHoldsIt) {
    const AfterCopy& row = GetParam();
    // The delay running out, and the program's end before that.
    for (const bool delayRunsOut : {true, false}) {
        auto clipboard = std::make_unique<qt::ForgettingClipboard>(nullptr, 1ms);
        clipboard->copySecret("secret");
        // Used only before the row's action, since replacing the clipboard's content can delete
        // this object.
        const QMimeData* mime = QApplication::clipboard()->mimeData();
        ASSERT_EQ(mime->text(), "secret");
        EXPECT_EQ(mime->data(qt::kPasswordManagerHint), "secret");
        EXPECT_TRUE(clipboard->waiting());
        row.meanwhile();
        if (delayRunsOut) {
            // qWaitFor runs the event loop, which lets the delay expire.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !clipboard->waiting(); }));
        } else {
            clipboard.reset();
        }
        EXPECT_EQ(clipboardText(), row.left) << (delayRunsOut ? "after the delay" : "at the end");
        // SetUp runs once per row, not per pass, so the second ending needs its starting text put
        // back here.
        QApplication::clipboard()->setText("before");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ForgettingClipboard,
    ::testing::Values(AfterCopy{"StillThere", [] {}, ""},
                      AfterCopy{"OtherTextCopied",
                                [] { QApplication::clipboard()->setText("other"); }, "other"},
                      // Text equal to the secret that someone else put there is theirs.
                      AfterCopy{"SameTextCopiedAgain",
                                [] { QApplication::clipboard()->setText("secret"); }, "secret"},
                      AfterCopy{"AnotherSecretCopied", [] { qt::copySecretText("other secret"); },
                                "other secret"},
                      AfterCopy{"Cleared", [] { QApplication::clipboard()->clear(); }, ""}),
    testing_support::RowName());

TEST(ForgettingClipboardDelay, IsThirtySecondsAndStartsAgainWithEachCopy) {
    qt::ForgettingClipboard clipboard(nullptr);
    EXPECT_EQ(clipboard.delay(), 30s);
    // The default 30 s would outlast qWaitFor's 5 s timeout below.
    clipboard.setDelay(1ms);
    clipboard.copySecret("first");
    clipboard.copySecret("second");
    EXPECT_EQ(clipboardText(), "second");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !clipboard.waiting(); }));
    EXPECT_EQ(clipboardText(), "");
}

}  // namespace
