/*
 * Gives the tests scratch folders, whole-file byte access, oddly encoded text, a slot view
 * answered from a queue, and a gate on the password checks. The data and runtime variables are set
 * while static objects are built, before main runs, so code that reads them later finds folders
 * made for the test. Those per-user folders share one root, built on first use and removed by the
 * process that built it. The gate is a hook in KeyChecker: a worker counts itself in, then sleeps
 * on a condition variable until the test thread raises the released count.
 */
#include "support/core_support.h"

#include "core/password/key_checker.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testing_support {

// mkdtemp writes the final name over the X's in pattern itself, so path_ can be taken only after
// the call.
TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "norteka-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempFolder::~TempFolder() {
    // The error_code overloads keep a failed clean-up from throwing out of a destructor. Owner
    // rights come back first because a test may have taken them from the folder, and it could then
    // not be emptied.
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

namespace {

// The folder that holds every user's data folder, for as long as the test program runs (the
// children it forks leave it to the program).
class DataHomes {
  public:
    DataHomes() : owner_(::getpid()) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "norteka-data-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
        ::chmod(path_.c_str(), 0711);  // other users reach their own folder in it
    }
    ~DataHomes() {
        if (::getpid() == owner_) {
            std::error_code ec;
            std::filesystem::remove_all(path_, ec);
        }
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    pid_t owner_;
    std::filesystem::path path_;
};

// A local static, so the root exists whenever static initialisation first asks for it.
const DataHomes& dataHomes() {
    static const DataHomes homes;
    return homes;
}

// True unless XDG_RUNTIME_DIR names a private runtime folder that a rig made for the test
// (the session's own, /run/user/UID, or none).
bool sessionsRuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime == nullptr || std::string(runtime).starts_with("/run/user/");
}

// Before any test: this program's own data and runtime folders (a rig's private runtime
// folder stays).
[[maybe_unused]] const bool dataHomeSet =
    ::setenv("XDG_DATA_HOME", dataHomeFor(::geteuid(), ::getegid()).c_str(), 1) == 0 &&
    (!sessionsRuntimeFolder() ||
     ::setenv("XDG_RUNTIME_DIR", runtimeDirFor(::geteuid(), ::getegid()).c_str(), 1) == 0);

// A folder of the user uid's own in the folder of the data folders.
std::filesystem::path folderOf(const std::string& name, uid_t uid, gid_t gid) {
    const auto home = dataHomes().path() / name;
    // On a repeated call mkdir finds the folder there and fails, so the hand-over is skipped and
    // the same path comes back.
    if (::mkdir(home.c_str(), 0700) == 0 && uid != ::geteuid()) {
        if (::chown(home.c_str(), uid, gid) != 0) {
            throw std::runtime_error("cannot hand a data folder to uid " + std::to_string(uid));
        }
    }
    return home;
}

}  // namespace

std::filesystem::path dataHomeFor(uid_t uid, gid_t gid) {
    return folderOf(std::to_string(uid), uid, gid);
}

std::filesystem::path runtimeDirFor(uid_t uid, gid_t gid) {
    return folderOf("run-" + std::to_string(uid), uid, gid);
}

OwnDataHome::OwnDataHome() {
    const char* before = std::getenv("XDG_DATA_HOME");
    // Copied before setenv, which may invalidate the pointer getenv gave.
    before_ = before != nullptr ? before : "";
    ::setenv("XDG_DATA_HOME", path().c_str(), 1);
}

OwnDataHome::~OwnDataHome() {
    ::setenv("XDG_DATA_HOME", before_.c_str(), 1);
}

HeldChecks::HeldChecks() {
    // The hook holds its own reference to the state. With nothing released, the first check makes
    // begun 1 and sleeps; release(1) makes released 1 and it goes on; the next makes begun 2 and
    // sleeps again. A release made beforehand counts too.
    password::KeyChecker::setBeforeEachCheck([state = state_] {
        std::unique_lock lock(state->mutex);
        ++state->begun;
        // Workers and waitUntilBegun share this condition variable with different conditions, so
        // waking just one sleeper could pick the wrong one.
        state->changed.notify_all();
        state->changed.wait(lock, [&] { return state->all || state->released >= state->begun; });
    });
}

HeldChecks::~HeldChecks() {
    // Must come before the state is given up: a worker asleep in the hook wakes only when the
    // state changes.
    releaseAll();
    password::KeyChecker::setBeforeEachCheck({});
}

void HeldChecks::release(int n) {
    const std::lock_guard lock(state_->mutex);
    state_->released += n;
    state_->changed.notify_all();
}

void HeldChecks::releaseAll() {
    const std::lock_guard lock(state_->mutex);
    state_->all = true;
    state_->changed.notify_all();
}

// Counts checks since construction, not those now waiting, and has no time limit: it blocks for
// good if fewer than n come.
void HeldChecks::waitUntilBegun(int n) {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return state_->begun >= n; });
}

int HeldChecks::begun() {
    const std::lock_guard lock(state_->mutex);
    return state_->begun;
}

void writeBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t entryCount(const std::filesystem::path& folder) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                  std::filesystem::directory_iterator()));
}

book::RecordBook bookOf(const std::string& name) {
    book::RecordBook table;
    table[1].Name = name;
    return table;
}

// The count goes in as text, unparsed, so malformed numbers can be tried too; "1000" gives
// kPythonVerifierJapanese back.
std::string withCount(const std::string& count) {
    return "$pbkdf2-sha256$i=" + count +
           "$ZGVmZ2hpamtsbW5vcHFycw$Epj1Z9SJB06+MnaWSUaGDiXnnC7bR0OmGo+Vd5Yn3Cs";
}

std::string capitals(std::string text) {
    for (char& c : text) {
        // toupper is undefined for negative values, which bytes above 0x7F are where char is
        // signed.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

std::string utf16(const std::u16string& text, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        // The braces build the string from two chars, so a zero byte is kept: 'A' (0x0041) gives
        // 00 41 or 41 00.
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

std::u16string ascii16(const std::string& text) {
    return {text.begin(), text.end()};
}

void FakeSlotView::requestPosition(int p) {
    const int clamped = std::clamp(p, book::kFirstSlot, book::kLastSlot);
    // A request for 45 becomes 30, and if 30 is already shown nothing fires.
    if (clamped != pos) {
        pos = clamped;
        ++changes;
        if (book_ != nullptr) {
            book_->showSlot();
        }
    }
}

bool FakeSlotView::confirm(const std::string& text, const std::string& title) {
    // Recorded even when no answer is left, so a test can count unexpected questions.
    asked.push_back(title + "|" + text);
    if (answers.empty()) {
        return false;
    }
    const bool ok = answers.front();
    answers.pop_front();
    return ok;
}

}  // namespace testing_support
