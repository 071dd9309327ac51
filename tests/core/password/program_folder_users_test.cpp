// The program folder and the per-user folder chosen as the user who runs the program: each
// case runs as another user (a child process that drops from root), and the account
// database is the test's own (nss_wrapper).  The decisions alone are program_folder_test.cpp's.
#include "core/password/program_folder.h"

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
#include <vector>

namespace {

using testing_support::PrintTo;  // rows print as their names

using password::FolderKind;
using password::KeyFileBesideExecutable;
using password::KeyState;
using testing_support::giveTo;
using testing_support::kNobody;
using testing_support::kNoGroup;
using testing_support::modeOf;
using testing_support::otherGroup;
using testing_support::otherUser;
using testing_support::readBytes;
using testing_support::runAs;
using testing_support::TempFolder;
using testing_support::writeBytes;

constexpr uid_t kRoot = 0;

// The real decision as the user who runs the program: the executable's folder set up the way
// each kind of copy leaves it, and a home folder of the user's own.
struct Install {
    const char* name;
    uid_t user;  // who runs the program
    uid_t folderOwner;
    mode_t folderMode;
    // Puts the key file, or what stands in its place, into the executable's folder.
    std::function<void(const std::filesystem::path& program)> keyFile;
    FolderKind expected;
    KeyState key;  // what the key file in the chosen folder says
};

std::function<void(const std::filesystem::path&)> keyFileOf(
    uid_t owner, mode_t mode, std::string content = "", std::optional<gid_t> group = std::nullopt) {
    return [=](const std::filesystem::path& program) {
        writeBytes(program / "key.mkf", content);
        giveTo(program / "key.mkf", owner, group.value_or(owner), mode);
    };
}

// A key file of another user's, holding their password, reached through their link.
void linkOfAnotherUser(const std::filesystem::path& program) {
    const auto theirs = program.parent_path() / "their key.mkf";
    writeBytes(theirs, testing_support::kPythonVerifier);
    giveTo(theirs, otherUser(), otherGroup(), 0644);
    std::filesystem::create_symlink(theirs, program / "key.mkf");
    giveTo(program / "key.mkf", otherUser(), otherGroup(), 0);
}

// The primary group of an account other than the user's, which names no members.
gid_t anotherAccountsGroup() {
    return testing_support::primaryGroupOfAnotherAccount().value_or(0);
}

void noKeyFile(const std::filesystem::path&) {}

class ChooseProgramFolder : public ::testing::TestWithParam<Install> {};

TEST_P(ChooseProgramFolder, AsTheUserWhoRunsTheProgram) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to set up folders owned by root and by other users";
    }
    const Install& row = GetParam();
    TempFolder tmp;
    ::chmod(tmp.path().c_str(), 0755);
    const auto program = tmp / "program";
    const auto home = tmp / "home";
    std::filesystem::create_directory(program);
    std::filesystem::create_directory(home);
    giveTo(home, row.user, row.user, 0755);
    row.keyFile(program);
    giveTo(program, row.folderOwner, row.folderOwner, row.folderMode);

    const auto report = runAs(row.user, row.user, [&] {
        ::setenv("HOME", home.c_str(), 1);
        ::unsetenv("XDG_DATA_HOME");
        const auto chosen = password::chooseProgramFolder(program);
        const auto key = password::ReadKeyFile(chosen);
        return chosen.string() + "\n" + std::to_string(static_cast<int>(key.state)) + "\n" +
               key.message;
    });
    if (!report) {
        GTEST_SKIP() << "this machine cannot switch to the user " << row.user;
    }
    const auto expected =
        row.expected == FolderKind::Portable ? program : home / ".local/share/norteka";
    const auto firstEnd = report->find('\n');
    ASSERT_NE(firstEnd, std::string::npos) << *report;
    EXPECT_EQ(report->substr(0, firstEnd), expected.string());
    const std::string rest = report->substr(firstEnd + 1);
    EXPECT_EQ(rest.substr(0, rest.find('\n')), std::to_string(static_cast<int>(row.key))) << rest;
    if (row.expected == FolderKind::PerUser) {
        EXPECT_EQ(modeOf(expected), 0700u);
        EXPECT_EQ(modeOf(expected / "key.mkf"), 0600u);
    } else {
        EXPECT_FALSE(std::filesystem::exists(home / ".local")) << "nothing made for the user";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Installs, ChooseProgramFolder,
    ::testing::Values(
        // Installed for everyone: each user gets a folder of their own.
        Install{"InstalledWithRootsUnreadableKeyFile", kNobody, kRoot, 0755, keyFileOf(kRoot, 0600),
                FolderKind::PerUser, KeyState::NoPassword},
        Install{"InstalledWithoutKeyFile", kNobody, kRoot, 0755, noKeyFile, FolderKind::PerUser,
                KeyState::NoPassword},
        Install{"InstalledWithAnotherUsersUnreadableKeyFile", kNobody, kRoot, 0755,
                keyFileOf(otherUser(), 0600), FolderKind::PerUser, KeyState::NoPassword},
        Install{"RootRunningThePackage", kRoot, kRoot, 0755, noKeyFile, FolderKind::PerUser,
                KeyState::NoPassword},
        Install{"OwnFolderWithoutKeyFile", kNobody, kNobody, 0755, noKeyFile, FolderKind::PerUser,
                KeyState::NoPassword},
        // A key file the user owns or may read keeps everything beside the executable.
        Install{"PortableFolderOfTheUser", kNobody, kNobody, 0755, keyFileOf(kNobody, 0600),
                FolderKind::Portable, KeyState::NoPassword},
        Install{"WriteProtectedPortableCopy", kNobody, kNobody, 0555,
                keyFileOf(kNobody, 0400, testing_support::kPythonVerifier), FolderKind::Portable,
                KeyState::Stored},
        Install{"AdministratorsReadableKeyFile", kNobody, kRoot, 0755,
                keyFileOf(kRoot, 0644, testing_support::kPythonVerifier), FolderKind::Portable,
                KeyState::Stored},
        Install{"KeyFileHandedToTheUser", kNobody, kRoot, 0755, keyFileOf(kNobody, 0600),
                FolderKind::Portable, KeyState::NoPassword},
        Install{"RootsOwnKeyFile", kRoot, kRoot, 0755, keyFileOf(kRoot, 0600), FolderKind::Portable,
                KeyState::NoPassword},
        // Whatever it holds: one that cannot be read or makes no sense locks there.
        Install{"OwnKeyFileWithoutPermission", kNobody, kRoot, 0755, keyFileOf(kNobody, 0),
                FolderKind::Portable, KeyState::Unreadable},
        Install{"OwnDamagedKeyFile", kNobody, kRoot, 0755,
                keyFileOf(kNobody, 0600, "$pbkdf2-sha256$"), FolderKind::Portable,
                KeyState::Damaged},
        Install{"OwnDanglingLink", kNobody, kRoot, 0755,
                [](const std::filesystem::path& program) {
                    std::filesystem::create_symlink(program / "gone", program / "key.mkf");
                    giveTo(program / "key.mkf", kNobody, kNobody, 0);
                },
                FolderKind::Portable, KeyState::Unreadable},
        Install{"OwnFolderNamedKeyFile", kNobody, kRoot, 0755,
                [](const std::filesystem::path& program) {
                    std::filesystem::create_directory(program / "key.mkf");
                    giveTo(program / "key.mkf", kNobody, kNobody, 0700);
                },
                FolderKind::Portable, KeyState::Unreadable},
        // Writable by a group that no other account has: still the user's alone.
        Install{"OwnKeyFileOfAGroupNoOneElseHas", kNobody, kNobody, 0755,
                keyFileOf(kNobody, 0660, testing_support::kPythonVerifier, otherGroup()),
                FolderKind::Portable, KeyState::Stored},
        // Another user had a hand in it: their password would open the program and the file
        // dialogs would start in their folder.  As if no key file were there.
        Install{"AnotherUsersKeyFileInTheirOpenFolder", kNobody, otherUser(), 0777,
                keyFileOf(otherUser(), 0644, testing_support::kPythonVerifier), FolderKind::PerUser,
                KeyState::NoPassword},
        Install{"AnotherUsersReadableKeyFileInRootsFolder", kNobody, kRoot, 0755,
                keyFileOf(otherUser(), 0644, testing_support::kPythonVerifier), FolderKind::PerUser,
                KeyState::NoPassword},
        Install{"OwnKeyFileInAFolderEveryoneMayWrite", kNobody, kNobody, 01777,
                keyFileOf(kNobody, 0600, testing_support::kPythonVerifier), FolderKind::PerUser,
                KeyState::NoPassword},
        Install{"OwnKeyFileEveryoneMayWrite", kNobody, kNobody, 0755,
                keyFileOf(kNobody, 0666, testing_support::kPythonVerifier), FolderKind::PerUser,
                KeyState::NoPassword},
        Install{"OwnKeyFileWritableByAnotherAccountsGroup", kNobody, kNobody, 0755,
                keyFileOf(kNobody, 0660, testing_support::kPythonVerifier, anotherAccountsGroup()),
                FolderKind::PerUser, KeyState::NoPassword},
        Install{"LinkOfAnotherUser", kNobody, kRoot, 0755, linkOfAnotherUser, FolderKind::PerUser,
                KeyState::NoPassword}),
    testing_support::RowName());

// The per-user folder and the folder above it must be the user's own and closed to others,
// or another user could put a key file of their choosing there.
struct DataHome {
    const char* name;
    uid_t user;
    bool fromXdgDataHome;  // XDG_DATA_HOME names the data folder; otherwise HOME/.local/share
    // Prepares the data folder (and the per-user folder in it) inside the user's home.
    std::function<void(const std::filesystem::path& dataHome)> make;
    const char* error;  // words of the error; nullptr: the folder is used
};

// The data folder, owned by owner and their own group unless group names another.
std::function<void(const std::filesystem::path&)> dataHomeOf(
    uid_t owner, mode_t mode, std::optional<gid_t> group = std::nullopt) {
    return [=](const std::filesystem::path& dataHome) {
        std::filesystem::create_directories(dataHome);
        giveTo(dataHome, owner, group.value_or(owner), mode);
    };
}

std::function<void(const std::filesystem::path&)> perUserFolderOf(uid_t owner, mode_t mode) {
    return [=](const std::filesystem::path& dataHome) {
        dataHomeOf(kNobody, 0700)(dataHome);
        std::filesystem::create_directory(dataHome / "norteka");
        giveTo(dataHome / "norteka", owner, owner, mode);
    };
}

class PerUserFolderSafety : public ::testing::TestWithParam<DataHome> {};

TEST_P(PerUserFolderSafety, OnlyAFolderOfTheUsersOwnIsUsed) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to set up folders owned by other users";
    }
    const DataHome& row = GetParam();
    TempFolder tmp;
    ::chmod(tmp.path().c_str(), 0755);
    const auto program = tmp / "program";  // installed for everyone, without a key file
    const auto home = tmp / "home";
    std::filesystem::create_directory(program);
    std::filesystem::create_directory(home);
    giveTo(home, row.user, row.user, 0755);
    const auto dataHome = row.fromXdgDataHome ? home / "data" : home / ".local/share";
    row.make(dataHome);
    const auto folder = dataHome / "norteka";
    const bool hadKeyFile = std::filesystem::exists(folder / "key.mkf");

    const auto report = runAs(row.user, row.user, [&] {
        ::setenv("HOME", home.c_str(), 1);
        if (row.fromXdgDataHome) {
            ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
        try {
            return "used " + password::chooseProgramFolder(program).string();
        } catch (const fs::FileError& e) {
            return std::string("error ") + e.what();
        }
    });
    if (!report) {
        GTEST_SKIP() << "this machine cannot switch to the user " << row.user;
    }
    if (row.error == nullptr) {
        EXPECT_EQ(*report, "used " + folder.string());
        EXPECT_EQ(modeOf(folder / "key.mkf"), 0600u);
        return;
    }
    ASSERT_TRUE(report->starts_with("error ")) << *report;
    EXPECT_NE(report->find(row.error), std::string::npos) << *report;
    EXPECT_NE(report->find(dataHome.string()), std::string::npos) << *report;
    EXPECT_EQ(std::filesystem::exists(folder / "key.mkf"), hadKeyFile)
        << "no key file is put there";
}

INSTANTIATE_TEST_SUITE_P(
    DataHomes, PerUserFolderSafety,
    ::testing::Values(
        DataHome{"OwnDataHome", kNobody, true, dataHomeOf(kNobody, 0700), nullptr},
        DataHome{"OwnDataHomeOthersMayRead", kNobody, true, dataHomeOf(kNobody, 0755), nullptr},
        DataHome{"DataHomeStillToBeMade", kNobody, true, [](const auto&) {}, nullptr},
        DataHome{"LocalShareOfTheUser", kNobody, false, dataHomeOf(kNobody, 0755), nullptr},
        DataHome{"OwnPerUserFolder", kNobody, true, perUserFolderOf(kNobody, 0700), nullptr},
        // Writable by the user's private group only (a umask of 002): still the user's alone.
        DataHome{"WritableByRootsPrivateGroup", kRoot, true, dataHomeOf(kRoot, 0770), nullptr},
        DataHome{"DataHomeWritableByEveryone", kNobody, true, dataHomeOf(kNobody, 0777),
                 "ほかのユーザーも書き込める"},
        DataHome{"SharedDataHomeWithStickyBit", kNobody, true, dataHomeOf(kNobody, 01777),
                 "ほかのユーザーも書き込める"},
        // A group counts when any other account has it, as its primary group too (no
        // member named in the group file); one that no other account has does not.
        DataHome{"DataHomeWritableByAnotherAccountsGroup", kNobody, true,
                 dataHomeOf(kNobody, 0770, anotherAccountsGroup()), "ほかのユーザーも書き込める"},
        DataHome{"PerUserFolderWritableByAnotherAccountsGroup", kNobody, true,
                 [](const std::filesystem::path& dataHome) {
                     dataHomeOf(kNobody, 0700)(dataHome);
                     std::filesystem::create_directory(dataHome / "norteka");
                     giveTo(dataHome / "norteka", kNobody, anotherAccountsGroup(), 0770);
                 },
                 "ほかのユーザーも書き込める"},
        DataHome{"KeyFileWritableByAnotherAccountsGroup", kNobody, true,
                 [](const std::filesystem::path& dataHome) {
                     perUserFolderOf(kNobody, 0700)(dataHome);
                     writeBytes(dataHome / "norteka/key.mkf", "");
                     giveTo(dataHome / "norteka/key.mkf", kNobody, anotherAccountsGroup(), 0660);
                 },
                 "ほかのユーザーも書き込める"},
        DataHome{"DataHomeWritableByAGroupNoOneElseHas", kNobody, true,
                 dataHomeOf(kNobody, 0770, otherGroup()), nullptr},
        DataHome{"DataHomeOfAnotherUser", kNobody, true, dataHomeOf(otherUser(), 0777),
                 "ほかのユーザーのもの"},
        DataHome{"LocalShareWritableByEveryone", kNobody, false, dataHomeOf(kNobody, 0777),
                 "ほかのユーザーも書き込める"},
        DataHome{"PerUserFolderOfAnotherUser", kNobody, true, perUserFolderOf(otherUser(), 0777),
                 "ほかのユーザーのもの"},
        DataHome{"PerUserFolderWritableByEveryone", kNobody, true, perUserFolderOf(kNobody, 0777),
                 "ほかのユーザーも書き込める"}),
    testing_support::RowName());

// What the toolkit may take from the executable's folder, decided as the user who runs the
// program (nobody): plugins and a qt.conf only where the folder and everything in it are
// closed to others, as the key file must be.
struct ToolkitFolder {
    const char* name;
    uid_t folderOwner;
    mode_t folderMode;
    // Fills the executable's folder (which holds the user's executable and key file).
    std::function<void(const std::filesystem::path& program)> fill;
    bool used;  // the toolkit may take plugins and qt.conf from there
};

// A file or folder in the executable's folder, made by owner with the mode.
std::function<void(const std::filesystem::path&)> fileOf(const char* name, uid_t owner, mode_t mode,
                                                         std::optional<gid_t> group = {}) {
    return [=](const std::filesystem::path& program) {
        std::filesystem::create_directories((program / name).parent_path());
        writeBytes(program / name, "plugin");
        giveTo(program / name, owner, group.value_or(owner), mode);
    };
}
std::function<void(const std::filesystem::path&)> folderOf(const char* name, uid_t owner,
                                                           mode_t mode) {
    return [=](const std::filesystem::path& program) {
        std::filesystem::create_directories(program / name);
        giveTo(program / name, owner, owner, mode);
    };
}
// Several of them, in order.
std::function<void(const std::filesystem::path&)> allOf(
    std::vector<std::function<void(const std::filesystem::path&)>> parts) {
    return [=](const std::filesystem::path& program) {
        for (const auto& part : parts) {
            part(program);
        }
    };
}
// The user's link NAME to a folder beside the executable's, of owner's with the mode, with a
// plugin of the same owner's in it.
std::function<void(const std::filesystem::path&)> linkToFolderOf(const char* name, uid_t owner,
                                                                 mode_t mode) {
    return [=](const std::filesystem::path& program) {
        const auto target = program.parent_path() / "elsewhere";
        std::filesystem::create_directory(target);
        writeBytes(target / "libplugin.so", "plugin");
        giveTo(target / "libplugin.so", owner, owner, 0644);
        giveTo(target, owner, owner, mode);
        std::filesystem::create_symlink(target, program / name);
        giveTo(program / name, kNobody, kNobody, 0);
    };
}

class ToolkitFolders : public ::testing::TestWithParam<ToolkitFolder> {};

TEST_P(ToolkitFolders, OnlyAFolderClosedToOthersServesTheToolkit) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to set up folders owned by root and by other users";
    }
    const ToolkitFolder& row = GetParam();
    TempFolder tmp;
    ::chmod(tmp.path().c_str(), 0755);
    const auto program = tmp / "program";
    std::filesystem::create_directory(program);
    fileOf("norteka", kNobody, 0755)(program);
    fileOf("key.mkf", kNobody, 0600)(program);
    row.fill(program);
    giveTo(program, row.folderOwner, row.folderOwner, row.folderMode);
    const auto report = runAs(kNobody, kNoGroup, [&] {
        return std::string(password::toolkitMayUseExecutableFolder(program) ? "used" : "left out");
    });
    if (!report) {
        GTEST_SKIP() << "this machine cannot switch to nobody";
    }
    EXPECT_EQ(*report, row.used ? "used" : "left out");
}

INSTANTIATE_TEST_SUITE_P(
    Folders, ToolkitFolders,
    ::testing::Values(ToolkitFolder{"PortableCopyOfTheUser", kNobody, 0755, [](const auto&) {},
                                    true},
                      ToolkitFolder{"InstalledByRoot", kRoot, 0755,
                                    fileOf("libqxcb.so", kRoot, 0644), true},
                      ToolkitFolder{"OwnPluginsAndQtConf", kNobody, 0755,
                                    allOf({fileOf("platforms/libqxcb.so", kNobody, 0644),
                                           fileOf("kf6/kio/libfile.so", kNobody, 0644),
                                           fileOf("qt.conf", kNobody, 0644)}),
                                    true},
                      ToolkitFolder{"OwnPluginOfAGroupNoOneElseHas", kNobody, 0755,
                                    fileOf("styles/libstyle.so", kNobody, 0664, otherGroup()),
                                    true},
                      ToolkitFolder{"OwnLinkToRootsFolder", kNobody, 0755,
                                    linkToFolderOf("platformthemes", kRoot, 0755), true},
                      // Another user had a hand in it: what they put there would run as the user.
                      ToolkitFolder{"FolderEveryoneMayWrite", kRoot, 01777, [](const auto&) {},
                                    false},
                      ToolkitFolder{"FolderOfAnotherUser", otherUser(), 0755, [](const auto&) {},
                                    false},
                      ToolkitFolder{"PluginFolderOfAnotherUser", kNobody, 0755,
                                    folderOf("platformthemes", otherUser(), 0755), false},
                      ToolkitFolder{"PluginFolderEveryoneMayWrite", kNobody, 0755,
                                    folderOf("platformthemes", kNobody, 0777), false},
                      ToolkitFolder{"PluginOfAnotherUser", kNobody, 0755,
                                    fileOf("styles/libstyle.so", otherUser(), 0644), false},
                      ToolkitFolder{"PluginEveryoneMayWrite", kNobody, 0755,
                                    fileOf("styles/libstyle.so", kNobody, 0666), false},
                      ToolkitFolder{
                          "PluginWritableByAnotherAccountsGroup", kNobody, 0755,
                          fileOf("styles/libstyle.so", kNobody, 0664, anotherAccountsGroup()),
                          false},
                      ToolkitFolder{"DeepPluginOfAnotherUser", kNobody, 0755,
                                    fileOf("kf6/kio/libfile.so", otherUser(), 0644), false},
                      ToolkitFolder{"QtConfOfAnotherUser", kNobody, 0755,
                                    fileOf("qt.conf", otherUser(), 0644), false},
                      ToolkitFolder{"Qt6ConfEveryoneMayWrite", kNobody, 0755,
                                    fileOf("qt6.conf", kNobody, 0666), false},
                      ToolkitFolder{"OwnLinkToAFolderOfAnotherUser", kNobody, 0755,
                                    linkToFolderOf("platformthemes", otherUser(), 0755), false},
                      ToolkitFolder{"OwnLinkToAFolderEveryoneMayWrite", kNobody, 0755,
                                    linkToFolderOf("platformthemes", kNobody, 0777), false},
                      ToolkitFolder{"LinkOfAnotherUser", kNobody, 0755,
                                    [](const std::filesystem::path& program) {
                                        linkToFolderOf("platforms", kRoot, 0755)(program);
                                        giveTo(program / "platforms", otherUser(), otherGroup(), 0);
                                    },
                                    false},
                      ToolkitFolder{"FolderTheUserCannotList", kNobody, 0755,
                                    folderOf("styles", kRoot, 0711), false},
                      // A look must cost the start-up next to nothing: too deep or too full counts
                      // as open.
                      ToolkitFolder{"TooDeep", kNobody, 0755,
                                    fileOf("a/b/c/d/libdeep.so", kNobody, 0644), false},
                      ToolkitFolder{"TooMany", kNobody, 0755,
                                    [](const std::filesystem::path& program) {
                                        for (int i = 0; i < password::kMaxToolkitEntries; ++i) {
                                            fileOf(("records/" + std::to_string(i)).c_str(),
                                                   kNobody, 0644)(program);
                                        }
                                    },
                                    false}),
    testing_support::RowName());

}  // namespace

namespace {

// Runs the accounts probe on folder as the user uid with the group gid, its accounts those
// of the passwd and group texts; what it prints.
std::string probeWithAccounts(const std::filesystem::path& folder, uid_t uid, gid_t gid,
                              const std::string& passwd, const std::string& group) {
    TempFolder accounts;
    writeBytes(accounts / "passwd", passwd);
    writeBytes(accounts / "group", group);
    ::chmod(accounts.path().c_str(), 0755);
    // The probe runs from a copy in that folder: the build tree may lie under a folder the
    // user cannot enter (a clone in root's 0700 home).
    const auto probeCopy = accounts / "accounts_probe";
    std::filesystem::copy_file(ACCOUNTS_PROBE, probeCopy);
    ::chmod(probeCopy.c_str(), 0755);
    const auto printed = runAs(uid, gid, [&] {
        ::setenv("LD_PRELOAD", NSS_WRAPPER, 1);
        // In the sanitizer build the preloaded library comes before AddressSanitizer's
        // runtime, which it otherwise refuses.
        const char* sanitizer = std::getenv("ASAN_OPTIONS");
        ::setenv("ASAN_OPTIONS",
                 (std::string(sanitizer != nullptr ? sanitizer : "") + ":verify_asan_link_order=0")
                     .c_str(),
                 1);
        ::setenv("NSS_WRAPPER_PASSWD", (accounts / "passwd").c_str(), 1);
        ::setenv("NSS_WRAPPER_GROUP", (accounts / "group").c_str(), 1);
        const std::string command = "'" + probeCopy.string() + "' '" + folder.string() + "'";
        std::string out;
        FILE* probe = ::popen(command.c_str(), "r");
        char buffer[4096];
        for (std::size_t n;
             probe != nullptr && (n = std::fread(buffer, 1, sizeof buffer, probe)) > 0;) {
            out.append(buffer, n);
        }
        if (probe != nullptr) {
            ::pclose(probe);
        }
        return out;
    });
    return printed.value_or("cannot become the user");
}

// Two accounts share a primary group named after the first, which names no members: the group
// file alone makes it look like the first user's private group, yet the second account may
// write a folder of that group as well, and plant a key file there.  The accounts come from
// an account database of the test's own, read through the C library as the real one is.
TEST(PerUserFolderGroups, APrimaryGroupOfAnotherAccountCountsAsOthers) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as the accounts of the test's own";
    }
    if (!std::filesystem::exists(NSS_WRAPPER)) {
        GTEST_SKIP() << "libnss-wrapper is not installed";
    }
    const uid_t alice = otherUser();
    const uid_t mallory = alice + 1;
    const gid_t shared = otherGroup();
    const std::string alicesLine = "alice:x:" + std::to_string(alice) + ":" +
                                   std::to_string(shared) + "::/home/alice:/bin/sh\n";
    const std::string group = "alice:x:" + std::to_string(shared) + ":\n";
    for (const bool malloryToo : {true, false}) {
        SCOPED_TRACE(malloryToo ? "with mallory" : "alice alone");
        TempFolder tmp;
        ::chmod(tmp.path().c_str(), 0755);
        const auto dataHome = tmp / "data";
        std::filesystem::create_directory(dataHome);
        giveTo(dataHome, alice, shared, 0770);
        const std::string passwd =
            "root:x:0:0::/root:/bin/sh\n" + alicesLine +
            (malloryToo ? "mallory:x:" + std::to_string(mallory) + ":" + std::to_string(shared) +
                              "::/home/mallory:/bin/sh\n"
                        : "");
        const std::string printed =
            probeWithAccounts(dataHome / "norteka", alice, shared, passwd, group);
        if (malloryToo) {
            EXPECT_TRUE(printed.starts_with("error ")) << printed;
            EXPECT_NE(printed.find("ほかのユーザーも書き込める"), std::string::npos) << printed;
            EXPECT_FALSE(std::filesystem::exists(dataHome / "norteka/key.mkf"));
        } else {
            EXPECT_EQ(printed, "used\n");
        }
    }
}

}  // namespace
