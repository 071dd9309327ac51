// The password check's worker thread: answers come back through the reply, one check at a
// time, a dropped check's never; a checker that goes while its worker derives leaves the
// worker to end alone.  The tests hold the worker at its checks through the test hook rather
// than with counts that take long, and wait for nothing by the clock.
#include "core/password/key_checker.h"

#include "support/core_support.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using password::CheckAnswer;
using password::KeyChecker;
using password::Secret;
using testing_support::kJapanesePassword;
using testing_support::kPythonVerifierJapanese;

// Holds the worker at each check until the test lets one go, and records the answers.
class Checks : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(KeyChecker::workersAlive(), 0); }

    void release(int n = 1) { held_.release(n); }
    void waitUntilBegun(int n) { held_.waitUntilBegun(n); }
    int begun() { return held_.begun(); }
    // Waits until n answers have come.
    void waitForAnswers(std::size_t n) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return answers_.size() >= n; });
    }
    KeyChecker::Reply recorder() {
        return [this](KeyChecker::Ticket ticket, const CheckAnswer& answer) {
            const std::lock_guard lock(mutex_);
            answers_.push_back({ticket, answer.matches, answer.error != nullptr});
            changed_.notify_all();
        };
    }

    struct Answer {
        KeyChecker::Ticket ticket;
        bool matches;
        bool failed;
        bool operator==(const Answer&) const = default;
    };
    std::vector<Answer> answers() {
        const std::lock_guard lock(mutex_);
        return answers_;
    }

  private:
    testing_support::HeldChecks held_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Answer> answers_;
};

TEST_F(Checks, AnswerInTheOrderTheyWereStarted) {
    KeyChecker checker;
    const auto right =
        checker.start(Secret(kJapanesePassword), Secret(kPythonVerifierJapanese), recorder());
    const auto wrong =
        checker.start(Secret(std::string("abc")), Secret(kPythonVerifierJapanese), recorder());
    const auto plain =
        checker.start(Secret(std::string("pw")), Secret(std::string("pw")), recorder());
    EXPECT_NE(right, wrong);
    release(3);
    waitForAnswers(3);
    EXPECT_EQ(answers(), (std::vector<Answer>{
                             {right, true, false}, {wrong, false, false}, {plain, true, false}}));
}

TEST_F(Checks, RunOneAtATime) {
    KeyChecker checker;
    checker.start(Secret(kJapanesePassword), Secret(kPythonVerifierJapanese), recorder());
    checker.start(Secret(kJapanesePassword), Secret(kPythonVerifierJapanese), recorder());
    waitUntilBegun(1);
    EXPECT_EQ(begun(), 1) << "the second waits for the first";
    release();
    waitUntilBegun(2);
    EXPECT_EQ(answers().size(), 1u);
    release();
    waitForAnswers(2);
}

TEST_F(Checks, ADroppedCheckNeverAnswers) {
    KeyChecker checker;
    const auto running =
        checker.start(Secret(kJapanesePassword), Secret(kPythonVerifierJapanese), recorder());
    const auto waiting =
        checker.start(Secret(kJapanesePassword), Secret(kPythonVerifierJapanese), recorder());
    const auto kept =
        checker.start(Secret(kJapanesePassword), Secret(kPythonVerifierJapanese), recorder());
    waitUntilBegun(1);
    checker.drop(running);  // deriving: it goes on, and its answer is lost
    checker.drop(waiting);  // not begun: it never begins
    release(3);
    waitForAnswers(1);
    EXPECT_EQ(answers(), (std::vector<Answer>{{kept, true, false}}));
    EXPECT_EQ(begun(), 2);
}

TEST_F(Checks, AnIdleWorkerEndsWithItsChecker) {
    { KeyChecker unused; }
    EXPECT_EQ(KeyChecker::workersAlive(), 0) << "no check, no thread";
    {
        KeyChecker checker;
        checker.start(Secret(std::string("pw")), Secret(std::string("pw")), recorder());
        release();
        waitForAnswers(1);
        EXPECT_EQ(KeyChecker::workersAlive(), 1);
    }
    EXPECT_EQ(KeyChecker::workersAlive(), 0) << "joined";
}

// OpenSSL's derivation cannot be interrupted: a checker that goes while its worker derives
// drops the answer and leaves the worker to end alone once done.
TEST_F(Checks, ACheckerThatGoesWhileDerivingLeavesItsWorkerToEndAlone) {
    {
        KeyChecker checker;
        checker.start(Secret(kJapanesePassword), Secret(kPythonVerifierJapanese), recorder());
        checker.start(Secret(kJapanesePassword), Secret(kPythonVerifierJapanese), recorder());
        waitUntilBegun(1);
    }
    EXPECT_EQ(KeyChecker::workersAlive(), 1) << "still deriving";
    release(2);
    while (KeyChecker::workersAlive() != 0) {
        std::this_thread::yield();
    }
    EXPECT_TRUE(answers().empty());
    EXPECT_EQ(begun(), 1) << "what waited was dropped";
}

// What ends a check with an error (a failed derivation, no memory) comes back as its answer;
// the test hook raises it here.
TEST(KeyChecker, AnErrorComesBackAsTheAnswer) {
    KeyChecker::setBeforeEachCheck([] { throw std::runtime_error("導出に失敗"); });
    std::mutex mutex;
    std::condition_variable done;
    std::optional<CheckAnswer> got;
    {
        KeyChecker checker;
        checker.start(Secret(std::string("pw")), Secret(std::string("pw")),
                      [&](KeyChecker::Ticket, const CheckAnswer& answer) {
                          const std::lock_guard lock(mutex);
                          got = answer;
                          done.notify_all();
                      });
        std::unique_lock lock(mutex);
        done.wait(lock, [&] { return got.has_value(); });
    }
    KeyChecker::setBeforeEachCheck({});
    EXPECT_FALSE(got->matches);
    ASSERT_NE(got->error, nullptr);
    EXPECT_THROW(std::rethrow_exception(got->error), std::runtime_error);
}

}  // namespace
