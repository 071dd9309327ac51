// Helpers for the tests of the Qt-free core (and every other suite): temporary folders, the
// data folders the program is given instead of the user's own, whole files as bytes, and
// key-file lines made outside this program or as other editors save them.  Plain C++, no
// toolkit.
#pragma once

#include "core/book/open_book.h"

#include <sys/types.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// A slot view with the selector's rules: positions clamp into 1..30 and the change event
// (which shows the slot of the book it follows, as the main window's does) fires only on a
// real change.  Questions take the answers given, in turn (Cancel when none is left), and
// are kept as "title|text".
class FakeSlotView : public book::SlotView {
  public:
    // The book whose slots a change of position shows.
    void follow(book::OpenBook& book) { book_ = &book; }

    book::PWcollection fields() const override { return shown; }
    void showFields(const book::PWcollection& entry) override { shown = entry; }
    void clearEditedFlags() override { ++editedFlagsCleared; }
    int position() const override { return pos; }
    void requestPosition(int p) override;
    bool confirm(const std::string& text, const std::string& title) override;

    book::PWcollection shown;
    int pos = 1;
    int changes = 0;
    int editedFlagsCleared = 0;
    std::deque<bool> answers;
    std::vector<std::string> asked;

  private:
    book::OpenBook* book_ = nullptr;
};

// An open book over a fake view that follows it, starting with the slots given (settled or
// not as they are) and the first of them shown, as the main window starts.
struct FakeOpenBook {
    explicit FakeOpenBook(book::RecordBook table = {}) : book(view, std::move(table)) {
        view.follow(book);
        book.showSlot();
    }
    FakeOpenBook(const FakeOpenBook&) = delete;
    FakeOpenBook& operator=(const FakeOpenBook&) = delete;

    FakeSlotView view;
    book::OpenBook book;
};

// How long the tests that meet a file another program holds locked wait for it: a moment.
// The program's own wait (fs::kLockWait) is honoured in one test of test_slow_core.
inline constexpr std::chrono::milliseconds kShortLockWait{50};

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// The data folder (XDG_DATA_HOME) for the user uid of this test program: a fresh folder of
// that user's, made on first use under one temporary folder that goes with the program.
// Every test program starts with its own as XDG_DATA_HOME, and its children that become
// another user get theirs (reportAsUser), so that what the program keeps in its per-user
// folder (the old contents of files saved in place) never reaches a user's real one.
std::filesystem::path dataHomeFor(uid_t uid, gid_t gid);

// The runtime folder (XDG_RUNTIME_DIR) for the user uid of this test program: a fresh
// owner-only folder of that user's, beside the data folders; set like those (but where a rig
// gave the test a private runtime folder of its own), so that the locks of the program's
// copies never reach the session's real one.
std::filesystem::path runtimeDirFor(uid_t uid, gid_t gid);

// A data folder (XDG_DATA_HOME) of the test's own while it lives, the one before it after.
class OwnDataHome {
  public:
    OwnDataHome();
    ~OwnDataHome();
    OwnDataHome(const OwnDataHome&) = delete;
    OwnDataHome& operator=(const OwnDataHome&) = delete;

    const std::filesystem::path& path() const { return folder_.path(); }
    // Where the program keeps the old contents of files saved in place.
    std::filesystem::path recoveryFolder() const { return path() / "norteka" / "recovery"; }

  private:
    TempFolder folder_;
    std::string before_;
};

void writeBytes(const std::filesystem::path& file, const std::string& bytes);
std::string readBytes(const std::filesystem::path& file);

// Names the rows of a parametrized suite by their `name` member, so that the test list reads
// as the table it is: INSTANTIATE_TEST_SUITE_P(Answers, Suite, Values(...), RowName()).
struct RowName {
    template <class Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
        return info.param.name;
    }
};

// Prints a table row as its name (a test file says `using testing_support::PrintTo;`), so
// that test lists and failures show the row, not its raw bytes.
template <class Row>
requires requires(const Row& row) {
    std::string(row.name);
}
void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

// A record book whose slot 1 is named name, the rest empty.
book::RecordBook bookOf(const std::string& name);

// How many names a folder holds: a save that leaves a stray file behind shows here.
std::size_t entryCount(const std::filesystem::path& folder);

// A verifier of the password "abc123" made with Python's hashlib.pbkdf2_hmac (600,000
// iterations, salt bytes 0..15), independently of this program's code.
inline const std::string kPythonVerifier =
    "$pbkdf2-sha256$i=600000$AAECAwQFBgcICQoLDA0ODw$xb+50hdC6EyF48gF9vh51r5n8YGbaAMPL9fQgqyzKOs";
// The same with 1,000 iterations for the password 鍵ab in CP932 (kJapanesePassword), salt
// "defghijklmnopqrs".
inline const std::string kPythonVerifierJapanese =
    "$pbkdf2-sha256$i=1000$ZGVmZ2hpamtsbW5vcHFycw$Epj1Z9SJB06+MnaWSUaGDiXnnC7bR0OmGo+Vd5Yn3Cs";
inline const std::string kJapanesePassword =
    "\x8c\xae"
    "ab";

// kPythonVerifierJapanese with another iteration count, as written.
std::string withCount(const std::string& count);

// A verifier of the password "abc123" with a raised count, 1,000,000 iterations (Python's
// hashlib.pbkdf2_hmac, salt bytes 0..15): its check takes about half a second on a 2.6 GHz
// core, many turns of the event loop.
inline const std::string kRaisedVerifier =
    "$pbkdf2-sha256$i=1000000$AAECAwQFBgcICQoLDA0ODw$8Y9gKR4rAjx0H8rxNL09vmy0YxErDen/a018D00E37I";

// Holds the password checks' worker threads (password::KeyChecker) at the start of each check
// until the test lets it go, so that a test sees what happens while a check runs without
// waiting for the clock.  While it lives it is the checkers' test hook; it lets every check go
// when it goes.
class HeldChecks {
  public:
    HeldChecks();
    ~HeldChecks();
    HeldChecks(const HeldChecks&) = delete;
    HeldChecks& operator=(const HeldChecks&) = delete;

    // Lets n more checks go (those waiting now, or the next ones).
    void release(int n = 1);
    // Lets every check go from now on.
    void releaseAll();
    // Waits until a worker has come to n checks in all.
    void waitUntilBegun(int n);
    // How many checks a worker has come to.
    int begun();

  private:
    // Shared with the hook, which a worker may still be running when this goes.
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        int begun = 0;
        int released = 0;
        bool all = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Text in capitals from its start to its end, as a verifier some editors' commands leave.
std::string capitals(std::string text);

// The UTF-8 byte-order mark that Windows editors put before a text.
inline const std::string kBom = "\xEF\xBB\xBF";

// ねこ in CP932, the bytes the password field gives for it.
inline const std::string kNekoCp932 = "\x82\xcb\x82\xb1";

// Text in UTF-16 with its byte-order mark, as a Windows editor saves "Unicode".
std::string utf16(const std::u16string& text, bool bigEndian = false);

// ASCII text as UTF-16 units, one for each byte.
std::u16string ascii16(const std::string& text);

}  // namespace testing_support
