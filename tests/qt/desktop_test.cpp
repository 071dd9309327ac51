#include "qt/desktop.h"

#include "core/fs/file_error.h"
#include "core/fs/file_handle.h"
#include "core/text/cp932.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <dlfcn.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <cerrno>
#include <functional>
#include <new>
#include <set>
#include <stdexcept>

namespace {

using testing_support::readBytes;
using testing_support::TempFolder;
using testing_support::writeBytes;

// Ends in a slash so that a file name can be appended directly and folders compare equal in one
// form.
QString folderName(const std::filesystem::path& p) {
    return QString::fromStdString(p.string()) + u'/';
}

// Puts a stand-in xdg-open first on PATH that records its working folder and arguments.
class StandInOpener : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directory(folder / "bin");
        // The script fills args.tmp first and renames it afterwards. The file args therefore
        // appears only when it is complete, which recorded() relies on.
        writeBytes(
            folder / "bin" / "xdg-open",
            "#!/bin/sh\n{ pwd; echo \"$#\"; for a in \"$@\"; do echo \"[$a]\"; done; } > \"" +
                (folder / "args.tmp").string() + "\"\nmv \"" + (folder / "args.tmp").string() +
                "\" \"" + (folder / "args").string() + "\"\n");
        ::chmod((folder / "bin" / "xdg-open").c_str(), 0755);
        oldPath_ = qgetenv("PATH");
        // Being first on PATH, the script is found before an installed xdg-open, while the old
        // entries stay so that the script itself can find mv.
        qputenv("PATH", QByteArray::fromStdString((folder / "bin").string()) + ":" + oldPath_);
        std::filesystem::create_directory(folder / "docs");
        std::filesystem::current_path(folder / "docs");
    }
    void TearDown() override {
        qputenv("PATH", oldPath_);
        // Leaves docs before the fixture's temporary folder is destroyed, which happens after
        // TearDown.
        std::filesystem::current_path(std::filesystem::temp_directory_path());
    }
    // The opener runs as a process of its own, so its output is awaited for up to five seconds.
    // Reading also consumes the file; otherwise the next case would be compared with this one's
    // output.
    std::string recorded() {
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return std::filesystem::exists(folder / "args"); }, 5000));
        std::string text = readBytes(folder / "args");
        std::filesystem::remove(folder / "args");
        return text;
    }

    TempFolder folder;
    QByteArray oldPath_;
};

TEST_F(StandInOpener, HandsOverExactlyOneArgumentNeverAnOption) {
    const auto desktop = qt::realDesktop(folder.path());
    const std::string docs = (folder / "docs").string();
    struct Case {
        QString target;
        std::string expected;
    };
    // The shell characters in the first and fourth targets must arrive as plain text: "$(id)" is
    // not run and "two words; rm -rf x" stays one argument. The first line expected is docs, the
    // current folder, and not the folder given to realDesktop.
    const Case cases[] = {
        {"https://a.example/?q=1&r=$(id)", docs + "\n1\n[https://a.example/?q=1&r=$(id)]\n"},
        {"Readme.txt", docs + "\n1\n[Readme.txt]\n"},
        {"-h", docs + "\n1\n[./-h]\n"},
        {"two words; rm -rf x", docs + "\n1\n[two words; rm -rf x]\n"},
        {"", docs + "\n1\n[]\n"},
    };
    for (const auto& c : cases) {
        desktop.shellOpen(c.target);
        EXPECT_EQ(recorded(), c.expected) << c.target.toStdString();
    }
}

// A caption and a pattern parted by a bar. The dialog is expected to get the caption alone, which
// already carries the pattern in parentheses as Qt wants it.
const QString kFilter = QStringLiteral("Text File(*.txt)|*.txt");

// Whatever a handler raises, the error box says it in Japanese: the core's own messages as
// they stand, anything else (the C++ library's English texts, an iconv that lacks CP932 as
// the Qt layer once put it) as a text of the program's.
TEST(ErrorBox, EveryErrorReachesTheBoxInJapanese) {
    const std::string missing =
        text::missingConversionMessage(text::Encoding::Utf8, text::Encoding::Cp932);
    struct Case {
        const char* what;
        std::function<void()> raise;
        QString shown;  // empty: the program's own text, not the error's
    };
    const Case cases[] = {
        {"core failure", [&] { throw core::Failure(missing); }, QString::fromStdString(missing)},
        {"file error", [] { throw fs::FileError("/tmp/x.txt", fs::kCannotRead, ENOSPC); },
         QStringLiteral("ファイル \"/tmp/x.txt\" を読み込めません。\n"
                        "ディスクに十分な空き領域がありません。")},
        {"no memory", [] { throw std::bad_alloc(); }, QStringLiteral("メモリが不足しています。")},
        {"library error",
         [] { throw std::runtime_error("iconv cannot convert between CP932 and UTF-8"); },
         {}},
        {"logic error", [] { throw std::out_of_range("basic_string::substr"); }, {}},
    };
    for (const Case& c : cases) {
        qt::Desktop desktop;
        QStringList shown;
        desktop.showError = [&](QWidget*, const QString& message) { shown << message; };
        qt::runHandler(desktop, nullptr, c.raise);
        ASSERT_EQ(shown.size(), 1) << c.what;
        if (!c.shown.isEmpty()) {
            EXPECT_EQ(shown[0], c.shown) << c.what;
        } else {
            EXPECT_EQ(shown[0],
                      QStringLiteral("予期しないエラーが発生したため、操作を中止しました。"))
                << c.what;
        }
    }
}

// The documents folder is the one xdg-user-dirs names, as xdg-user-dir says it, and the home
// folder when that one does not exist; all in a home of the test's own.
TEST(DocumentsFolder, IsXdgUserDirsOrElseHome) {
    TempFolder home;
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QByteArray::fromStdString(home.path().string()));
    qunsetenv("XDG_CONFIG_HOME");
    std::filesystem::create_directory(home / ".config");
    const QString homeName = folderName(home.path());
    const struct {
        const char* name;
        const char* userDirs;  // the line of ~/.config/user-dirs.dirs; none when null
        const char* made;      // a folder of the home that exists; none when null
        QString expected;
    } rows[] = {
        {"named and there", "XDG_DOCUMENTS_DIR=\"$HOME/文書\"\n", "文書", homeName + "文書/"},
        {"named but gone", "XDG_DOCUMENTS_DIR=\"$HOME/文書\"\n", nullptr, homeName},
        {"the home itself", "XDG_DOCUMENTS_DIR=\"$HOME/\"\n", nullptr, homeName},
        {"not named, Documents there", nullptr, "Documents", homeName + "Documents/"},
        {"not named, no Documents", nullptr, nullptr, homeName},
    };
    for (const auto& row : rows) {
        std::filesystem::remove(home / ".config" / "user-dirs.dirs");
        std::filesystem::remove_all(home / "文書");
        std::filesystem::remove_all(home / "Documents");
        if (row.userDirs != nullptr) {
            writeBytes(home / ".config" / "user-dirs.dirs", row.userDirs);
        }
        if (row.made != nullptr) {
            std::filesystem::create_directory(home / row.made);
        }
        EXPECT_EQ(qt::userDocumentsFolder(), row.expected) << row.name;
        EXPECT_EQ(qt::realDesktop(home.path()).documentsFolder(), row.expected) << row.name;
        if (row.userDirs != nullptr && row.made != nullptr) {
            // The desktop's own tool reads the same file the same way.
            QProcess tool;
            tool.start(QStringLiteral("xdg-user-dir"), {QStringLiteral("DOCUMENTS")});
            ASSERT_TRUE(tool.waitForFinished()) << "xdg-user-dir (Debian package xdg-user-dirs)";
            EXPECT_EQ(QString::fromUtf8(tool.readAllStandardOutput()).trimmed() + u'/',
                      row.expected)
                << row.name;
        }
    }
    qputenv("HOME", oldHome);
    if (!oldConfig.isNull()) {
        qputenv("XDG_CONFIG_HOME", oldConfig);
    }
}

TEST(FileDialogSetUp, KeepsTheProgramsRules) {
    TempFolder folder;
    std::filesystem::create_directory(folder / "sub");
    const QString start = folderName(folder.path());
    const QString remembered = folderName(folder / "sub") + "notes.txt";
    struct Case {
        const char* name;
        qt::FileDialogKind kind;
        QString fileName;
        QFileDialog::AcceptMode mode;
        QString directory;
    };
    // Without a remembered name the dialog opens in start. With one, the folder comes from the
    // name itself: ".../sub/notes.txt" leads to ".../sub/" although start is its parent.
    const Case cases[] = {
        {"open, first use", qt::FileDialogKind::Open, "", QFileDialog::AcceptOpen, start},
        {"save, first use", qt::FileDialogKind::Save, "", QFileDialog::AcceptSave, start},
        {"open, remembered name", qt::FileDialogKind::Open, remembered, QFileDialog::AcceptOpen,
         folderName(folder / "sub")},
        {"save, remembered name", qt::FileDialogKind::Save, remembered, QFileDialog::AcceptSave,
         folderName(folder / "sub")},
    };
    for (const auto& c : cases) {
        QFileDialog dialog;
        qt::prepareFileDialog(dialog, {c.kind, start, c.fileName, kFilter});
        EXPECT_EQ(dialog.acceptMode(), c.mode) << c.name;
        // Any name is handed back, so Open is silent about a name that does not exist.
        EXPECT_EQ(dialog.fileMode(), QFileDialog::AnyFile) << c.name;
        // The dialog must not ask about overwriting by itself, and Qt must stay free to use the
        // platform's native dialog.
        EXPECT_TRUE(dialog.testOption(QFileDialog::DontConfirmOverwrite)) << c.name;
        EXPECT_FALSE(dialog.testOption(QFileDialog::DontUseNativeDialog)) << c.name;
        EXPECT_EQ(dialog.nameFilters(), QStringList{"Text File(*.txt)"}) << c.name;
        EXPECT_EQ(dialog.defaultSuffix(), "") << c.name;
        // absolutePath() gives no slash at the end, so folderName() brings it into the form of the
        // expected value.
        EXPECT_EQ(folderName(dialog.directory().absolutePath().toStdString()), c.directory)
            << c.name;
        if (!c.fileName.isEmpty()) {
            EXPECT_EQ(dialog.selectedFiles(), QStringList{c.fileName}) << c.name;
        }
    }
}

// GTK in the process does not make Qt's own dialog GTK's.  A library may load GTK without
// Qt's GTK platform theme (as here, offscreen), and Qt then shows its own dialog: prepared
// with no name, it offers none, not the name no file can have that only GTK's open dialog
// is given.  GTK stays loaded for the rest of the suite (it cannot be unloaded).
TEST(FileDialogSetUp, QtsOwnDialogOffersNoNameWhenGtkIsLoaded) {
    if (::dlopen("libgtk-3.so.0", RTLD_NOW | RTLD_GLOBAL) == nullptr) {
        GTEST_SKIP() << "GTK 3 is not installed (Debian package libgtk-3-0): " << ::dlerror();
    }
    TempFolder folder;
    for (auto kind : {qt::FileDialogKind::Open, qt::FileDialogKind::Save}) {
        QFileDialog dialog;
        qt::prepareFileDialog(dialog, {kind, folderName(folder.path()), "", kFilter});
        const auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr) << "Qt's own dialog has a name field";
        EXPECT_EQ(name->text().toStdString(), "")
            << (kind == qt::FileDialogKind::Open ? "open" : "save");
        EXPECT_EQ(folderName(dialog.directory().absolutePath().toStdString()),
                  folderName(folder.path()));
    }
}

// The real dialog (Qt's own on this platform), driven as a user would: a name typed into it
// and Enter.  Qt's own settings go to a temporary folder meanwhile.
class RealFileDialog : public ::testing::Test {
  protected:
    void SetUp() override { setSettingsPath(QString::fromStdString(settings.path().string())); }
    void TearDown() override {
        setSettingsPath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    }
    static void setSettingsPath(const QString& path) {
        for (auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
            QSettings::setPath(format, QSettings::UserScope, path);
        }
    }
    // Runs the dialog that choose opens: the type at index type chosen in it (unless -1),
    // the name typed and Enter.
    template <class Choose>
    auto drive(const QString& typed, int type, Choose choose) {
        bool done = false;
        QTimer driver;
        driver.setInterval(50);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                messages << box->text();
                box->reject();
            } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                titles << dialog->windowTitle();
                if (done) {
                    dialog->reject();  // it stayed open after the name was given
                    return;
                }
                if (type >= 0) {
                    dialog->selectNameFilter(dialog->nameFilters().value(type));
                }
                auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                ASSERT_NE(name, nullptr);
                name->setText(typed);
                // Enter from the event loop: the dialog may open a box of its own meanwhile.
                QMetaObject::invokeMethod(
                    name, [name] { QTest::keyClick(name, Qt::Key_Return); }, Qt::QueuedConnection);
                done = true;
            }
        });
        driver.start();
        return choose();
    }

    std::optional<QString> typeInto(qt::FileDialogKind kind, const QString& typed) {
        const auto desktop = qt::realDesktop(folder.path());
        return drive(typed, -1, [&] {
            const auto chosen =
                desktop.chooseFile(nullptr, {kind, folderName(folder.path()), "", kFilter});
            return chosen ? std::optional<QString>(chosen->path) : std::nullopt;
        });
    }

    TempFolder folder;
    TempFolder settings;
    QStringList messages;
    QStringList titles;  // of the file dialogs, each time the driver saw one
};

TEST_F(RealFileDialog, TellsWhichOfSeveralTypesWasChosen) {
    const auto desktop = qt::realDesktop(folder.path());
    const QString filter = QStringLiteral("KeePass XML (*.xml)|*.xml|CSV (*.csv)|*.csv");
    for (const int type : {0, 1}) {
        const auto chosen = drive("out", type, [&] {
            return desktop.chooseFile(nullptr, {qt::FileDialogKind::Save, folderName(folder.path()),
                                                "", filter, 1 - type});
        });
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->path, folderName(folder.path()) + "out") << "no extension of its own";
        EXPECT_EQ(chosen->type, type);
    }
    QFileDialog dialog;
    qt::prepareFileDialog(dialog,
                          {qt::FileDialogKind::Save, folderName(folder.path()), "", filter, 1});
    EXPECT_EQ(dialog.nameFilters(), (QStringList{"KeePass XML (*.xml)", "CSV (*.csv)"}));
    EXPECT_EQ(dialog.selectedNameFilter(), "CSV (*.csv)");
}

// A command's own title is the dialog's; without one, the dialog keeps its own.
TEST_F(RealFileDialog, ShowsTheTitleAsked) {
    const auto desktop = qt::realDesktop(folder.path());
    for (const QString& title : {QStringLiteral("読み込むファイルの選択"), QString()}) {
        titles.clear();
        drive("x", -1, [&] {
            return desktop.chooseFile(nullptr, {qt::FileDialogKind::Open, folderName(folder.path()),
                                                "", kFilter, 0, title});
        });
        ASSERT_FALSE(titles.isEmpty());
        if (title.isEmpty()) {
            // The dialog's own: "開く" in Qt's, the desktop's in GTK's.
            EXPECT_FALSE(titles.constFirst().isEmpty());
            EXPECT_NE(titles.constFirst(), QStringLiteral("読み込むファイルの選択"));
        } else {
            EXPECT_EQ(titles.constFirst(), title);
        }
    }
}

TEST_F(RealFileDialog, OpenTakesATypedNameThatDoesNotExistWithoutAMessage) {
    const auto chosen = typeInto(qt::FileDialogKind::Open, "missing.txt");
    EXPECT_EQ(chosen, folderName(folder.path()) + "missing.txt");
    EXPECT_EQ(messages, QStringList());
}

// The files of a folder that anyone opens, as the kernel tells them (inotify).
class OpenedFiles {
  public:
    explicit OpenedFiles(const std::filesystem::path& folder)
        : events_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        EXPECT_GE(::inotify_add_watch(events_.get(), folder.c_str(), IN_OPEN | IN_ACCESS), 0);
    }
    // The names of the files of the folder opened or read so far (the folder itself, which
    // a listing opens, is left out).
    std::set<std::string> names() {
        alignas(inotify_event) char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(events_.get(), buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0) {
                    names_.insert(event->name);
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return names_;
    }

  private:
    fs::FileHandle events_;
    std::set<std::string> names_;
};

// The dialog tells files apart by their names and kinds alone: it opens no file of the
// folder it shows to choose an icon or a type (a file's content could be anything: a FIFO
// that nobody writes, a device, a file under /proc whose read never ends), and a FIFO typed
// into it is taken like any name while the event loop runs on.
TEST_F(RealFileDialog, OpensNoFileToChooseAnIconOrAType) {
    const std::vector<std::string> files{"notes", "page.html", "pipe"};
    writeBytes(folder / "notes", "plain words in a file without an extension\n");
    writeBytes(folder / "page.html", "<html><body>a page</body></html>\n");
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    OpenedFiles opened(folder.path());
    const auto desktop = qt::realDesktop(folder.path());
    const QString pipe = folderName(folder.path()) + "pipe";

    bool described = false;
    QTimer driver;
    driver.setInterval(50);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* model = dialog != nullptr ? dialog->findChild<QFileSystemModel*>() : nullptr;
        if (model == nullptr || described) {
            return;
        }
        // The regular files listed with their icons and types, which the model looks up
        // together (a FIFO is not listed).
        for (const auto& name : {files[0], files[1]}) {
            const QModelIndex at = model->index(folderName(folder.path()) + name.c_str());
            if (!at.isValid() || model->type(at).isEmpty()) {
                return;
            }
        }
        described = true;
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(field, nullptr);
        field->setFocus();
        QTest::keyClicks(field, pipe);
        QMetaObject::invokeMethod(
            field, [field] { QTest::keyClick(field, Qt::Key_Return); }, Qt::QueuedConnection);
    });
    driver.start();
    const auto chosen = desktop.chooseFile(
        nullptr,
        {qt::FileDialogKind::Open, folderName(folder.path()), "", QStringLiteral("All (*)|*")});
    EXPECT_TRUE(described);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->path, pipe);
    const std::set<std::string> read = opened.names();
    for (const auto& name : files) {
        EXPECT_EQ(read.count(name), 0u) << "the dialog opened " << name;
    }
}

TEST_F(RealFileDialog, LeavesNoRecordOfTheFoldersItVisited) {
    std::filesystem::create_directory(folder / "secret place");
    const QString file = folderName(folder / "secret place") + "pw.txt";
    writeBytes(folder / "secret place" / "pw.txt", "");
    // The full path is typed, so the dialog gets to a folder other than the one it started in.
    // Saving and opening are both tried, since either could store the place.
    EXPECT_EQ(typeInto(qt::FileDialogKind::Save, file), file);
    EXPECT_EQ(typeInto(qt::FileDialogKind::Open, file), file);
    // The settings folder must still be empty. An entry found there fails the test and its
    // contents are printed, to show what was remembered.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(settings.path())) {
        ADD_FAILURE() << "the dialog wrote " << entry.path() << ":\n" << readBytes(entry.path());
    }
}

}  // namespace
