/*
 * Tests where the program keeps its data and how the per-user folder is made. The first two tests
 * pass plain values, flags about the key file and the texts of two environment variables, so
 * neither sets up files or changes the environment. The other three each call preparePerUserFolder
 * inside a fresh TempFolder and check the modes and contents it leaves, or the error it raises.
 */
#include "core/password/program_folder.h"
#include "core/fs/user_folders.h"

#include "core/fs/file_error.h"
#include "core/password/keyfile.h"
#include "support/core_support.h"
#include "support/fault_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

namespace {

using testing_support::PrintTo;  // rows print as their names

using password::FolderKind;
using password::KeyFileBesideExecutable;
using password::KeyState;
using testing_support::giveTo;
using testing_support::kNobody;
using testing_support::modeOf;
using testing_support::otherGroup;
using testing_support::otherUser;
using testing_support::readBytes;
using testing_support::runAs;
using testing_support::TempFolder;
using testing_support::writeBytes;

// The decision alone.
struct KindCase {
    const char* name;
    // Filled by position in the rows below: the file exists, the user owns it, the user can read
    // it, and it is closed to others.
    KeyFileBesideExecutable keyFile;
    FolderKind expected;
};

class ChooseFolderKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(ChooseFolderKind, TheKeyFileBesideTheExecutableDecides) {
    EXPECT_EQ(password::chooseFolderKind(GetParam().keyFile), GetParam().expected);
}

// Being open to others outweighs the rest: {true, true, true, false} gives PerUser although the
// file is the user's own and readable. Otherwise an existing file needs only one of owned or
// readable, so {true, false, true, true} is Portable and {true, false, false, true} is not.
INSTANTIATE_TEST_SUITE_P(
    KeyFiles, ChooseFolderKind,
    ::testing::Values(
        KindCase{"NoKeyFile", {false, false, false, true}, FolderKind::PerUser},
        KindCase{"OwnAndReadable", {true, true, true, true}, FolderKind::Portable},
        KindCase{"OwnButUnreadable", {true, true, false, true}, FolderKind::Portable},
        KindCase{"AnotherUsersReadable", {true, false, true, true}, FolderKind::Portable},
        KindCase{"AnotherUsersUnreadable", {true, false, false, true}, FolderKind::PerUser},
        // Another user has or may change the key file, a link to it or its folder.
        KindCase{"OwnAndReadableButOpenToOthers", {true, true, true, false}, FolderKind::PerUser},
        KindCase{"ReadableButOpenToOthers", {true, false, true, false}, FolderKind::PerUser}),
    testing_support::RowName());

TEST(PerUserFolder, FollowsTheBaseDirectoryRules) {
    struct Row {
        const char* name;
        const char* xdgDataHome;
        const char* home;
        // Empty when neither variable gives an absolute path to build on.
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
        // The row's name goes into the message because all rows share one test, and EXPECT_EQ lets
        // the later rows run after a failure.
        EXPECT_EQ(fs::perUserFolder(row.xdgDataHome, row.home), row.expected) << row.name;
    }
}

TEST(PreparePerUserFolder, MakesOwnerOnlyFoldersAndAnEmptyKeyFileTheKeyRoutinesUse) {
    TempFolder tmp;
    const auto folder = tmp / "home/.local/share/norteka";
    password::preparePerUserFolder(folder);
    // Every level that was missing is checked, not just the last one.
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

TEST(PreparePerUserFolder, LeavesAnExistingFolderAndKeyFileAsTheyAre) {
    TempFolder tmp;
    const auto folder = tmp / "norteka";
    // The modes set here, 0750 and 0640, differ from the 0700 and 0600 of newly made ones, so a
    // call that reset them would show.
    std::filesystem::create_directory(folder);
    ::chmod(folder.c_str(), 0750);
    writeBytes(folder / "key.mkf", "secret");
    ::chmod((folder / "key.mkf").c_str(), 0640);
    password::preparePerUserFolder(folder);
    EXPECT_EQ(modeOf(folder), 0750u);
    EXPECT_EQ(modeOf(folder / "key.mkf"), 0640u);
    EXPECT_EQ(readBytes(folder / "key.mkf"), "secret");
}

TEST(PreparePerUserFolder, RaisesAFileErrorWhereAFileStandsInTheWay) {
    TempFolder tmp;
    // A regular file takes the name of the parent folder, so share/norteka cannot be created below
    // it.
    writeBytes(tmp / "share", "");
    EXPECT_THROW(password::preparePerUserFolder(tmp / "share/norteka"), fs::FileError);
}

}  // namespace
