#include "ui/files/transfer_commands.h"

#include "core/records/record_file.h"
#include "core/transfer/transfer.h"
#include "support/test_support.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

using book::PWcollection;
using qt::Answer;
using testing_support::readBytes;
using testing_support::writeBytes;

class Transfer : public ::testing::Test {
  protected:
    testing_support::TempFolder folder;
    testing_support::FakeDesktop fake{folder.path()};
    // The slots the book opens with, set before the first command.
    book::RecordBook table;
    QStringList statusMessages;

    // The commands over the book opened with `table`, in the slot display of a main window
    // without the window; made on first use.
    files::TransferCommands& commands() {
        if (!commands_) {
            open_.emplace(table);
            commands_.emplace(fake.desktop, nullptr, open_->book,
                              [this](const QString& m) { statusMessages << m; });
        }
        return *commands_;
    }
    const book::RecordBook& book() const { return open_->book.table(); }
    const testing_support::FakeSlotView& view() const { return open_->view; }

    QString pathOf(const std::string& name) const {
        return QString::fromStdString((folder / name).string());
    }
    void fillSlots(std::initializer_list<int> used) {
        for (int s : used) {
            table[s] = {"n" + std::to_string(s), "l", "p", "u", "m"};
        }
    }

  private:
    std::optional<testing_support::FakeOpenBook> open_;
    std::optional<files::TransferCommands> commands_;
};

TEST_F(Transfer, ExportWarnsFirstAndWritesOnlyOnYes) {
    fillSlots({2});
    fake.answers = {Answer::No};
    commands().ExportClick();
    ASSERT_EQ(fake.questions.size(), 1u);
    EXPECT_EQ(fake.questions[0].title, QStringLiteral("書き出し"));
    EXPECT_EQ(fake.questions[0].buttons, qt::Buttons::YesNo);
    EXPECT_TRUE(fake.questions[0].text.contains(QStringLiteral("暗号化されずに")));
    EXPECT_TRUE(fake.dialogs.empty());
}

struct TypeCase {
    const char* name;
    std::string typed;
    int type;  // chosen in the dialog
    std::string written;
    transfer::Format format;
};

class ExportType : public Transfer, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(ExportType, FollowsTheNameThenTheChosenType) {
    fillSlots({1, 5});
    table.settle();
    table[9].Memo = "unsaved";
    fake.answers = {Answer::Yes};
    fake.chosenFiles = {pathOf(GetParam().typed)};
    fake.chosenTypes = {GetParam().type};
    commands().ExportClick();
    ASSERT_EQ(fake.dialogs.size(), 1u);
    EXPECT_EQ(fake.dialogs[0].kind, qt::FileDialogKind::Save);
    EXPECT_EQ(fake.dialogs[0].filter, "KeePass XML (*.xml)|*.xml|CSV (*.csv)|*.csv");
    EXPECT_EQ(fake.dialogs[0].title, QStringLiteral("書き出し先の選択"));
    EXPECT_EQ(fake.dialogs[0].startFolder, fake.documentsFolder) << "not the program folder";
    const auto file = folder / GetParam().written;
    const auto entries = transfer::exportEntries(book());
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(transfer::readEntries(readBytes(file)), entries);
    EXPECT_EQ(readBytes(file).starts_with("<?xml"),
              GetParam().format == transfer::Format::KeePassXml);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(book().modified()) << "an export saves nothing";
    EXPECT_TRUE(fake.errors.empty() && fake.told.empty());
    EXPECT_EQ(
        statusMessages,
        QStringList{QStringLiteral("「%1」に書き出しました。").arg(GetParam().written.c_str())});
}

INSTANTIATE_TEST_SUITE_P(
    Names, ExportType,
    ::testing::Values(TypeCase{"XmlChosen", "out", 0, "out.xml", transfer::Format::KeePassXml},
                      TypeCase{"CsvChosen", "out", 1, "out.csv", transfer::Format::Csv},
                      TypeCase{"CsvTyped", "out.csv", 0, "out.csv", transfer::Format::Csv},
                      TypeCase{"XmlTyped", "out.xml", 1, "out.xml", transfer::Format::KeePassXml}),
    testing_support::RowName());

TEST_F(Transfer, ExportAsksBeforeOverwritingAndKeepsTheOldFileOnNo) {
    fillSlots({1});
    writeBytes(folder / "old.csv", "old");
    fake.answers = {Answer::Yes, Answer::No};
    fake.chosenFiles = {pathOf("old.csv")};
    commands().ExportClick();
    ASSERT_EQ(fake.questions.size(), 2u);
    EXPECT_EQ(fake.questions[1].text, QStringLiteral("ファイルを上書きしますか？"));
    EXPECT_EQ(fake.questions[1].title, QStringLiteral("ファイルの上書き"));
    EXPECT_EQ(readBytes(folder / "old.csv"), "old");
    EXPECT_TRUE(statusMessages.isEmpty()) << "nothing was written";
}

// A slot that the export cannot write ends it in the error box, as a file it cannot write
// would, before the warning and the dialog.
TEST_F(Transfer, ExportOfBytesThatAreNoCp932TextSaysWhyInTheErrorBox) {
    fillSlots({1});
    table[9].URL = "\x81";  // the first byte of a two-byte character, alone
    qt::runHandler(fake.desktop, nullptr, [&] { commands().ExportClick(); });
    ASSERT_EQ(fake.errors.size(), 1u);
    EXPECT_TRUE(fake.errors[0].contains(QStringLiteral("スロット 9 の「URL」")))
        << fake.errors[0].toStdString();
    EXPECT_TRUE(fake.told.empty()) << "one box, the error box";
    EXPECT_TRUE(fake.questions.empty() && fake.dialogs.empty());
}

TEST_F(Transfer, ImportFillsTheEmptySlotsAndShowsTheFirst) {
    fillSlots({1, 2, 4});
    table.settle();
    writeBytes(folder / "chrome.csv",
               "name,url,username,password,note\n"
               "銀行,https://bank.example/,太郎,\"p,w\",\"一\n二\"\n"
               "メール,https://mail.example/,taro,pw2,\n");
    fake.chosenFiles = {pathOf("chrome.csv")};
    commands().ImportClick();
    ASSERT_EQ(fake.dialogs.size(), 1u);
    EXPECT_EQ(fake.dialogs[0].kind, qt::FileDialogKind::Open);
    EXPECT_EQ(fake.dialogs[0].title, QStringLiteral("読み込むファイルの選択"));
    EXPECT_EQ(fake.dialogs[0].startFolder, fake.documentsFolder) << "not the program folder";
    ASSERT_EQ(fake.told.size(), 1u);
    EXPECT_EQ(fake.told[0].title, QStringLiteral("読み込み"));
    EXPECT_EQ(fake.told[0].text, QStringLiteral("2 件の項目をスロット 3、5 に読み込みました。"));
    EXPECT_FALSE(fake.told[0].warning);
    // 銀行, 太郎, 一 LF 二 in CP932.
    const PWcollection bank{"\x8b\xe2\x8d\x73", "\x91\xbe\x98\x59", "p,w", "https://bank.example/",
                            "\x88\xea\n\x93\xf1"};
    EXPECT_EQ(book()[3], bank);
    EXPECT_EQ(book()[5].PW, "pw2");
    EXPECT_EQ(view().pos, 3);
    EXPECT_EQ(view().shown, bank);
    EXPECT_TRUE(book().modified());
}

TEST_F(Transfer, ImportShowsTheFirstSlotWhereTheSelectorStands) {
    writeBytes(folder / "one.csv", "name,url,username,password,note\nx,,,,\n");
    fake.chosenFiles = {pathOf("one.csv")};
    commands().ImportClick();
    EXPECT_EQ(view().pos, 1);
    EXPECT_EQ(view().shown.Name, "x");
}

struct ImportRefusal {
    const char* name;
    std::string bytes;
    const char* says;
};

class Refused : public Transfer, public ::testing::WithParamInterface<ImportRefusal> {};

// A refused file ends the import as every failure ends a handler, in the error box, as a file
// that cannot be read does (ImportOfAFifoOrADeviceSaysItIsNoRegularFile).
TEST_P(Refused, ImportsNothingAndSaysWhy) {
    fillSlots({1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
               15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28});
    table.settle();
    const book::RecordBook before = table;
    writeBytes(folder / "in.csv", GetParam().bytes);
    fake.chosenFiles = {pathOf("in.csv")};
    qt::runHandler(fake.desktop, nullptr, [&] { commands().ImportClick(); });
    ASSERT_EQ(fake.errors.size(), 1u);
    EXPECT_TRUE(fake.errors[0].contains(QString::fromUtf8(GetParam().says)))
        << fake.errors[0].toStdString();
    EXPECT_TRUE(fake.told.empty()) << "one box, the error box";
    EXPECT_EQ(book(), before);
    EXPECT_FALSE(book().modified());
    EXPECT_EQ(view().pos, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Files, Refused,
    ::testing::Values(
        ImportRefusal{"TooMany", "name,url,username,password,note\na,,,,\nb,,,,\nc,,,,\n",
                      "項目が 3 件以上ありますが、空いているスロットは 2 個"},
        ImportRefusal{"NotCp932", "name,url,username,password,note\na,,,,\n絵😀,,,,\n",
                      "2 件目の項目「絵😀」の「名前」にある文字「😀」"},
        ImportRefusal{"OtherHeader", "a,b,c\n", "name,url,username,password,note"},
        ImportRefusal{"NulInAPassword",
                      "<KeePassFile><Root><Group><Entry><String><Key>Title</Key><Value>A</Value>"
                      "</String><String><Key>Password</Key><Value>pass&#0;word</Value></String>"
                      "</Entry></Group></Root></KeePassFile>",
                      "1 件目の項目「A」の「パスワード」に制御文字 (U+0000)"},
        ImportRefusal{"ShiftJis", "name,url,username,password,note\n\x8b\xe2,,,,\n", "UTF-8"}),
    testing_support::RowName());

// 読み込む on a FIFO or a device says what a save to it says, in the error box, and does not
// wait for a writer that never comes.
TEST_F(Transfer, ImportOfAFifoOrADeviceSaysItIsNoRegularFile) {
    const auto fifo = folder / "pipe.csv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const QString& chosen : {pathOf("pipe.csv"), QStringLiteral("/dev/zero")}) {
        fake.errors.clear();
        fake.chosenFiles = {chosen};
        qt::runHandler(fake.desktop, nullptr, [&] { commands().ImportClick(); });
        ASSERT_EQ(fake.errors.size(), 1u) << chosen.toStdString();
        EXPECT_TRUE(fake.errors[0].contains(u'"' + chosen + u'"')) << fake.errors[0].toStdString();
        EXPECT_TRUE(fake.errors[0].contains(QStringLiteral("通常のファイルではありません")))
            << fake.errors[0].toStdString();
        EXPECT_TRUE(fake.told.empty());
        EXPECT_FALSE(book().modified());
    }
}

TEST_F(Transfer, ExportedBookImportsBackIntoTheSameTexts) {
    table[3] = {"\x8b\xe2\x8d\x73", "id", "p\"w,", "https://b/", "\x88\xea\n\x93\xf1"};
    table[8] = {"", "", "only", "", ""};
    for (const char* name : {"back.xml", "back.csv"}) {
        fake.answers = {Answer::Yes};
        fake.chosenFiles = {pathOf(name)};
        commands().ExportClick();
        testing_support::FakeOpenBook other;
        files::TransferCommands otherCommands(fake.desktop, nullptr, other.book,
                                              [](const QString&) {});
        fake.chosenFiles = {pathOf(name)};
        otherCommands.ImportClick();
        const book::RecordBook& empty = other.book.table();
        EXPECT_EQ(empty[1], book()[3]) << name;
        EXPECT_EQ(empty[2],
                  (PWcollection{"\x83\x58\x83\x8d\x83\x62\x83\x67 8", "", "only", "", ""}))
            << name << ": the nameless slot is named after its number";
    }
}

}  // namespace
