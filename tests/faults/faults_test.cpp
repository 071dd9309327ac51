// Faults of the disk and the file system: each proves that nothing is lost and that the
// program goes on.  Some need root (mounting a tiny or read-only file system, or dropping to
// another user to meet a permission the owner lacks); they are skipped otherwise.
#include "files/record_file.h"
#include "password/keyfile.h"
#include "platform/file_error.h"
#include "support/program_fixture.h"

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

using platform::Answer;
using testing_support::readBytes;
using testing_support::TempFolder;
using testing_support::writeBytes;

constexpr uid_t kNobody = 65534;

// A small tmpfs mounted for the test; it can be made read-only afterwards.
class Mount {
  public:
    Mount(const std::filesystem::path& at, const char* size) : at_(at) {
        std::filesystem::create_directories(at_);
        const std::string options = std::string("size=") + size + ",mode=0777";
        mounted_ =
            ::geteuid() == 0 && ::mount("tmpfs", at_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~Mount() {
        if (mounted_) {
            ::umount2(at_.c_str(), MNT_DETACH);
        }
    }
    bool mounted() const { return mounted_; }
    bool makeReadOnly() {
        return ::mount(nullptr, at_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

  private:
    std::filesystem::path at_;
    bool mounted_ = false;
};

enum class Outcome { Passed, Failed, CannotDropPrivileges };

// Runs a check in a child process as the unprivileged user "nobody".
Outcome asNobody(const std::function<bool()>& check) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
            ::_exit(2);
        }
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status)) {
        return Outcome::Failed;
    }
    switch (WEXITSTATUS(status)) {
        case 0:
            return Outcome::Passed;
        case 2:
            return Outcome::CannotDropPrivileges;
        default:
            return Outcome::Failed;
    }
}

// Runs a check where the file's owner-only permission bars it: as root, in a child process
// as the unprivileged user "nobody"; otherwise with the file's permission bits all cleared.
Outcome withoutPermission(const std::filesystem::path& file, const std::function<bool()>& check) {
    if (::geteuid() == 0) {
        return asNobody(check);
    }
    ::chmod(file.c_str(), 0);
    const bool ok = check();
    ::chmod(file.c_str(), 0600);
    return ok ? Outcome::Passed : Outcome::Failed;
}

#define EXPECT_PASSES_OR_SKIPS(outcome)                                      \
    do {                                                                     \
        const Outcome result = (outcome);                                    \
        if (result == Outcome::CannotDropPrivileges) {                       \
            GTEST_SKIP() << "this machine cannot switch to the user nobody"; \
        }                                                                    \
        EXPECT_EQ(result, Outcome::Passed);                                  \
    } while (false)

// Fills a file system to the last byte.
void fillDisk(const std::filesystem::path& file) {
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const std::string block(4096, 'f');
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
    }
    std::fclose(f);
}

class Faults : public testing_support::ProgramTest {
  protected:
    QString pathOf(const std::filesystem::path& p) const {
        return QString::fromStdString(p.string());
    }
    void fillAndStore() {
        fill("f");
        click(form->ButtonAdd);
    }
    // Saves the stored book over file, answering Yes to the overwrite question: the save
    // fails with the reason given, and the old file and everything in the program stay.
    void expectFailedSaveKeepsEverything(const std::filesystem::path& file, const QString& reason) {
        const std::string before = readBytes(file);
        fillAndStore();
        fake.chosenFiles = {pathOf(file)};
        fake.answers = {Answer::Yes};
        click(form->SaveBtn);
        ASSERT_EQ(fake.errors.size(), 1);
        EXPECT_TRUE(fake.errors[0].contains(reason)) << fake.errors[0].toStdString();
        EXPECT_EQ(readBytes(file), before);
        expectNothingLost(QStringLiteral("f名前"));
    }
    // The program went on: the window is up and usable, the book and the fields as before.
    void expectNothingLost(const QString& name) {
        EXPECT_TRUE(form->isVisible());
        EXPECT_TRUE(form->isEnabled());
        EXPECT_EQ(form->EditName->text(), name);
        EXPECT_EQ(QString::fromStdString(form->PWtable[1].Login), "fid");
    }
};

TEST_F(Faults, SavingToAReadOnlyFolderKeepsTheOldFile) {
    Mount disk(folder / "ro", "64k");
    if (!disk.mounted()) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    const auto file = folder / "ro" / "book.txt";
    writeBytes(file, "old\r\n");
    ASSERT_TRUE(disk.makeReadOnly());
    expectFailedSaveKeepsEverything(file, QStringLiteral("書き込み禁止"));
}

TEST_F(Faults, FullDiskWhileSavingKeepsTheOldFileAndTheBook) {
    Mount disk(folder / "full", "64k");
    if (!disk.mounted()) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    const auto file = folder / "full" / "book.txt";
    writeBytes(file, "old\r\n");
    fillDisk(folder / "full" / "ballast");
    expectFailedSaveKeepsEverything(file, QStringLiteral("空き領域"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "full"), {}), 2);
}

TEST_F(Faults, FullDiskWhileSettingThePasswordKeepsTheOldKey) {
    Mount disk(folder / "prog", "64k");
    if (!disk.mounted()) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    writeBytes(folder / "prog" / "key.mkf", "old");
    fillDisk(folder / "prog" / "ballast");
    EXPECT_THROW(password::writeKey(folder / "prog", "new", 1000), platform::FileError);
    EXPECT_EQ(readBytes(folder / "prog" / "key.mkf"), "old");
}

TEST_F(Faults, OpeningAFileWithoutReadPermissionFailsCleanly) {
    const auto file = folder / "private.txt";
    files::writeRecordFile(book::PWtable{}, file);
    ::chmod(folder.path().c_str(), 0755);
    ::chmod(file.c_str(), 0600);
    EXPECT_PASSES_OR_SKIPS(withoutPermission(file, [&] {
        book::PWtable table;
        table[1].Name = "kept";
        try {
            files::readRecordFile(file, table);
            return false;
        } catch (const platform::FileError& e) {
            return e.error() == EACCES && table[1].Name == "kept";
        }
    }));
}

TEST_F(Faults, WritableFileInAFolderThatTakesNoNewFileIsStillSaved) {
    TempFolder shared;
    const auto file = shared / "book.txt";
    writeBytes(file, "old file, longer than the new contents\r\n");
    book::PWtable table;
    table[1].Name = "new";
    const std::string expected = files::recordFileBytes(table);
    // The folder is closed to new files; the file stays writable (for anyone when root has
    // to drop to nobody to feel the folder's permission).
    ::chmod(file.c_str(), ::geteuid() == 0 ? 0666 : 0600);
    ::chmod(shared.path().c_str(), 0555);
    const auto save = [&] {
        try {
            files::writeRecordFile(table, file);
            return true;
        } catch (const platform::FileError&) {
            return false;
        }
    };
    const Outcome outcome = ::geteuid() == 0 ? asNobody(save)
                            : save()         ? Outcome::Passed
                                             : Outcome::Failed;
    ::chmod(shared.path().c_str(), 0755);
    EXPECT_PASSES_OR_SKIPS(outcome);
    EXPECT_EQ(readBytes(file), expected);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(shared.path()), {}), 1);
}

TEST_F(Faults, UnreadableKeyFileIsAnErrorAndLocks) {
    writeBytes(folder / "key.mkf", "secret");
    ::chmod(folder.path().c_str(), 0755);
    ::chmod((folder / "key.mkf").c_str(), 0600);
    EXPECT_PASSES_OR_SKIPS(withoutPermission(folder / "key.mkf", [&] {
        const password::StoredKey key = password::ReadKeyFile(folder.path());
        return key.state == password::KeyState::Unreadable &&
               key.message.find("アクセスが拒否されました") != std::string::npos;
    }));
}

TEST_F(Faults, StartingWithAFolderForAKeyFileGoesOn) {
    TempFolder other;
    std::filesystem::create_directory(other / "key.mkf");
    testing_support::FakeDesktop desktop(other.path());
    app::Program second(desktop.desktop);
    EXPECT_TRUE(second.Form1().MainKey.empty());
    EXPECT_EQ(second.Form1().SB->value(), 1);
    EXPECT_TRUE(desktop.errors.empty()) << "a folder named key.mkf is no key file";
}

TEST_F(Faults, FileReplacedByAFolderAfterTheDialogIsNotOpened) {
    fillAndStore();
    writeBytes(folder / "book.txt", "x\r\n");
    fake.answers = {Answer::No};
    program->desktop().chooseFile = [&](QWidget*, const platform::FileDialogRequest&) {
        std::filesystem::remove(folder / "book.txt");
        std::filesystem::create_directory(folder / "book.txt");
        return std::optional<QString>(pathOf(folder / "book.txt"));
    };
    click(form->OpenBtn);
    EXPECT_TRUE(fake.errors.empty());
    expectNothingLost(QStringLiteral("f名前"));
}

// A record file of 1 GB on one line: read with no more memory than the line itself.
TEST(HugeFile, OneGigabyteLineOpensWithinItsOwnSize) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory would be measured too";
#endif
    TempFolder folder;
    const auto file = folder / "huge.txt";
    constexpr off_t kSize = off_t{1} << 30;
    {
        FILE* f = std::fopen(file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(::ftruncate(::fileno(f), kSize), 0);  // a sparse file of zero bytes
        std::fclose(f);
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        book::PWtable table;
        files::readRecordFile(file, table);
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        const long peakBytes = usage.ru_maxrss * 1024L;
        const bool ok = table[1].Name.size() == static_cast<std::size_t>(kSize) &&
                        peakBytes < kSize + kSize / 5;
        std::fprintf(stderr, "peak memory reading 1 GiB: %ld MiB\n", peakBytes >> 20);
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
