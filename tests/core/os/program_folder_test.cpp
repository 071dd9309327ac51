/*
 * Checks how the program picks the folder that holds its key file: the executable's own folder, or
 * a per-user one under the home folder. The first tests take the steps apart: the choice from two
 * facts about the executable's folder, the per-user path from two environment values passed as
 * arguments, and the making of that folder on disk. The last test runs the whole decision as the
 * user nobody on real folders, then reads and writes the key file where it led, so a wrong choice
 * or an unusable folder both show.
 */
#include "core/os/program_folder.h"

#include "core/os/file_error.h"
#include "core/password/keyfile.h"
#include "support/core_support.h"
#include "support/fault_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using os::FolderKind;
using os::KeyFileAccess;
using testing_support::readBytes;
using testing_support::TempFolder;
using testing_support::writeBytes;

using testing_support::kNobody;
using testing_support::modeOf;

// The rows cover all six pairs of the two inputs. A writable folder is portable whatever its key
// file; an unwritable one is portable only when the key file itself is ReadWrite.
TEST(ChooseFolderKind, KeyFileBesideTheExecutableDecides) {
    struct Row {
        const char* name;
        bool folderWritable;
        KeyFileAccess keyFile;
        FolderKind expected;
    };
    const Row rows[] = {
        {"portable folder of the user's own", true, KeyFileAccess::ReadWrite, FolderKind::Portable},
        {"own folder, key file made read-only by the user", true, KeyFileAccess::Restricted,
         FolderKind::Portable},
        {"own folder without a key file", true, KeyFileAccess::Missing, FolderKind::Portable},
        {"installed by root with root's key file", false, KeyFileAccess::Restricted,
         FolderKind::PerUser},
        {"installed by root, key file handed to the user", false, KeyFileAccess::ReadWrite,
         FolderKind::Portable},
        {"package without a key file", false, KeyFileAccess::Missing, FolderKind::PerUser},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(os::chooseFolderKind({row.folderWritable, row.keyFile}), row.expected)
            << row.name;
    }
}

// A null pointer stands for an unset variable. An absolute XDG_DATA_HOME wins, an unset, empty or
// relative one falls back to the home folder, and a home that is missing or relative gives no
// path, since a relative one would depend on the working directory.
TEST(PerUserFolder, FollowsTheBaseDirectoryRules) {
    struct Row {
        const char* name;
        const char* xdgDataHome;
        const char* home;
        std::optional<std::filesystem::path> expected;
    };
    const Row rows[] = {
        {"XDG_DATA_HOME set", "/data/me", "/home/me", "/data/me/norteka"},
        {"XDG_DATA_HOME unset", nullptr, "/home/me", "/home/me/.local/share/norteka"},
        {"XDG_DATA_HOME empty", "", "/home/me", "/home/me/.local/share/norteka"},
        {"XDG_DATA_HOME relative is ignored", "data", "/home/me", "/home/me/.local/share/norteka"},
        {"no home at all", nullptr, nullptr, std::nullopt},
        {"relative home", nullptr, "me", std::nullopt},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(os::perUserFolder(row.xdgDataHome, row.home), row.expected) << row.name;
    }
}

// Nothing below tmp exists at first, so four levels are made, and each must be 0700, not just the
// last.
TEST(PreparePerUserFolder, MakesOwnerOnlyFoldersAndAnEmptyKeyFileTheKeyRoutinesUse) {
    TempFolder tmp;
    const auto folder = tmp / "home/.local/share/norteka";
    os::preparePerUserFolder(folder);
    for (const auto& made :
         {tmp / "home", tmp / "home/.local", tmp / "home/.local/share", folder}) {
        EXPECT_EQ(modeOf(made), 0700u) << made;
    }
    EXPECT_EQ(modeOf(folder / "key.mkf"), 0600u);
    EXPECT_EQ(readBytes(folder / "key.mkf"), "");
    // The file made is the key file: a password can be set at once.
    EXPECT_TRUE(password::writeKeyFile(folder, "abc123", 1000).has_value());
    std::filesystem::current_path(tmp.path());
}

// 0750 and 0640 differ from the 0700 and 0600 given to new entries, so resetting the modes would
// show here, as would emptying the file.
TEST(PreparePerUserFolder, LeavesAnExistingFolderAndKeyFileAsTheyAre) {
    TempFolder tmp;
    const auto folder = tmp / "norteka";
    std::filesystem::create_directory(folder);
    ::chmod(folder.c_str(), 0750);
    writeBytes(folder / "key.mkf", "secret");
    ::chmod((folder / "key.mkf").c_str(), 0640);
    os::preparePerUserFolder(folder);
    EXPECT_EQ(modeOf(folder), 0750u);
    EXPECT_EQ(modeOf(folder / "key.mkf"), 0640u);
    EXPECT_EQ(readBytes(folder / "key.mkf"), "secret");
}

// The parent of the wanted folder is a regular file, so making it fails for root too, and the test
// needs no particular user.
TEST(PreparePerUserFolder, RaisesAFileErrorWhereAFileStandsInTheWay) {
    TempFolder tmp;
    writeBytes(tmp / "share", "");
    EXPECT_THROW(os::preparePerUserFolder(tmp / "share/norteka"), os::FileError);
}

// The real decision as an ordinary user: the user nobody with a home folder of its own,
// and an executable's folder set up the way each kind of installation leaves it.
TEST(ChooseProgramFolder, AsAnOrdinaryUser) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to set up folders owned by root and by nobody";
    }
    struct Row {
        const char* name;
        bool folderOfTheUser;
        bool keyFile;
        bool keyFileOfTheUser;
        bool expectPortable;
    };
    const Row rows[] = {
        {"installed by root into /usr/local with root's key file", false, true, false, false},
        {"installed from the package, no key file", false, false, false, false},
        {"portable folder of the user's own", true, true, true, true},
        {"own folder without a key file", true, false, false, true},
        {"installed by root, key file handed to the user", false, true, true, true},
    };
    for (const Row& row : rows) {
        // Each row starts from a fresh folder owned by root; mode 0755 lets nobody pass through it
        // to the two folders inside.
        TempFolder tmp;
        ::chmod(tmp.path().c_str(), 0755);
        const auto program = tmp / "program";
        const auto home = tmp / "home";
        std::filesystem::create_directory(program);
        std::filesystem::create_directory(home);
        // The per-user folder is made by nobody, who must therefore be able to write to home.
        ASSERT_EQ(::chown(home.c_str(), kNobody, kNobody), 0);
        if (row.folderOfTheUser) {
            ASSERT_EQ(::chown(program.c_str(), kNobody, kNobody), 0);
        }
        if (row.keyFile) {
            writeBytes(program / "key.mkf", "");
            ::chmod((program / "key.mkf").c_str(), 0600);
            if (row.keyFileOfTheUser) {
                ASSERT_EQ(::chown((program / "key.mkf").c_str(), kNobody, kNobody), 0);
            }
        }
        // Root's key file gives the path under home and storesKey true; the user's own folder
        // without a key file gives program and storesKey false, so writeKeyFile must return
        // nothing there.
        const auto expected = row.expectPortable ? program : home / ".local/share/norteka";
        // Only a portable folder without a key file stores no password.
        const bool storesKey = row.keyFile || !row.expectPortable;

        const auto outcome = testing_support::asNobody([&] {
            ::setenv("HOME", home.c_str(), 1);
            ::unsetenv("XDG_DATA_HOME");
            try {
                // The order matters: choosing comes first because it also prepares the per-user
                // folder, and the key must read as NoPassword before a password is written.
                return os::chooseProgramFolder(program) == expected &&
                       password::ReadKeyFile(expected).state == password::KeyState::NoPassword &&
                       password::writeKeyFile(expected, "abc123", 1000).has_value() == storesKey;
            } catch (...) {
                return false;
            }
        });
        // Skipping returns from the test, so the remaining rows are not tried either.
        if (outcome == testing_support::Outcome::CannotDropPrivileges) {
            GTEST_SKIP() << "this machine cannot switch to the user nobody";
        }
        EXPECT_EQ(outcome, testing_support::Outcome::Passed) << row.name;
        // Modes are checked only for the per-user folder, because the portable one was set up by
        // the test itself.
        if (!row.expectPortable) {
            EXPECT_EQ(modeOf(expected), 0700u) << row.name;
            EXPECT_EQ(modeOf(expected / "key.mkf"), 0600u) << row.name;
        }
    }
}

}  // namespace
