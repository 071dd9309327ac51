// The desktop's own file dialog (GTK, through Qt's platform theme) on a real X server: it
// starts in the program folder, hands back a typed name that does not exist without a
// message, proposes no file of its own when the program offers no name, and leaves no trail
// of the chosen files in the desktop's recent files.
// Run with QT_QPA_PLATFORMTHEME=gtk3 by x11/input_method_rig.sh, which gives the run its own
// home and data folders.
#include "qt/desktop.h"
#include "rigs/x11/x11_support.h"
#include "support/test_support.h"
#include "ui/app/program.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <string>

namespace {

using testing_support::readBytes;
using testing_support::TempFolder;
using testing_support::writeBytes;

class DesktopFileDialogX11 : public ::testing::Test {
  protected:
    void SetUp() override {
        if (qgetenv("QT_QPA_PLATFORMTHEME") != "gtk3") {
            GTEST_SKIP() << "runs with the GTK platform theme";
        }
    }

    // Types a full name into the dialog's location entry and presses Enter, again every
    // two seconds until the dialog has closed (the dialog may not take keys at first).
    std::optional<QString> typeInto(qt::FileDialogKind kind, const QString& typed) {
        const auto desktop = qt::realDesktop(folder.path());
        std::optional<QString> chosen;
        whileTyping(typed, [&] {
            const auto file =
                desktop.chooseFile(nullptr, {kind, startFolder, "", "Text File(*.txt)|*.txt"});
            chosen = file ? std::optional<QString>(file->path) : std::nullopt;
        });
        return chosen;
    }
    template <class Run>
    void whileTyping(const QString& typed, Run run) {
        QTimer driver;
        driver.setInterval(2000);
        int tries = 0;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (qobject_cast<QFileDialog*>(w) != nullptr && w->findChild<QLineEdit*>()) {
                    qtOwnDialog = true;  // Qt's own dialog has a name field of its own
                }
            }
            // Enter the name; after ten seconds give up and press Escape instead.
            const QList<QStringList> keys = ++tries <= 5
                                                ? QList<QStringList>{{"key", "ctrl+l", "ctrl+a"},
                                                                     {"type", typed},
                                                                     {"key", "Return"}}
                                                : QList<QStringList>{{"key", "Escape"}};
            for (const QStringList& args : keys) {
                QProcess::execute(QStringLiteral("xdotool"), args);
            }
        });
        driver.start();
        run();
    }

    TempFolder folder;
    // The folder the dialogs start in, as the program names it.
    const QString startFolder = QString::fromStdString(folder.path().string()) + u'/';
    bool qtOwnDialog = false;
};

TEST_F(DesktopFileDialogX11, OpenTakesAnyTypedNameAndLeavesNoRecentFiles) {
    writeBytes(folder / "pw.txt", "x");
    EXPECT_EQ(typeInto(qt::FileDialogKind::Open, startFolder + "pw.txt"), startFolder + "pw.txt");
    EXPECT_EQ(typeInto(qt::FileDialogKind::Open, startFolder + "missing.txt"),
              startFolder + "missing.txt");
    EXPECT_FALSE(qtOwnDialog) << "the desktop's dialog was shown";
    const auto recent = std::filesystem::path(
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString() +
        "/recently-used.xbel");
    const std::string trail = std::filesystem::exists(recent) ? readBytes(recent) : "";
    EXPECT_EQ(trail.find(folder.path().string()), std::string::npos) << trail;
}

TEST_F(DesktopFileDialogX11, SaveTakesATypedName) {
    EXPECT_EQ(typeInto(qt::FileDialogKind::Save, startFolder + "book.txt"),
              startFolder + "book.txt");
    EXPECT_FALSE(qtOwnDialog) << "the desktop's dialog was shown";
}

TEST_F(DesktopFileDialogX11, OpenOfAMissingNameDoesNothingAndTheGateStaysQuiet) {
    writeBytes(folder / "key.mkf", "pw");
    app::Program program(qt::realDesktop(folder.path()));
    auto* form = &program.Form1();
    program.start();
    ASSERT_NO_FATAL_FAILURE(testing_support::unlockWithRealClick(program));
    form->controls().EditName->setText("kept");
    form->controls().EditName->setEdited(false);
    QSignalSpy gate(form->activation(), &qt::ActivationWatcher::activated);
    std::filesystem::create_directory(folder / "sub");
    whileTyping(startFolder + "sub/missing.txt", [&] { form->OpenBtnClick(); });
    EXPECT_EQ(std::filesystem::current_path(), folder / "sub") << "the name was chosen";
    EXPECT_FALSE(qtOwnDialog) << "the desktop's dialog was shown";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no message";
    EXPECT_EQ(form->controls().EditName->text(), "kept");
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == form; }, 5000));
    QTest::qWait(300);
    EXPECT_EQ(gate.count(), 0) << "closing a file dialog does not run the gate";
    std::filesystem::current_path(std::filesystem::temp_directory_path());
}

// One fresh start of the program for the test below that runs many: in a process of its
// own, the program (its folder NORTEKA_DIALOG_FOLDER) is unlocked and its first Save or Open
// (NORTEKA_DIALOG_RUN "save" or "open") opens the desktop's dialog.  A second after the
// dialog has come up, Return is pressed, as a user in a hurry would; a dialog that proposed
// nothing stays open and is then cancelled.  The run prints what the dialog handed back.
// It runs only as one of those runs, whatever the platform theme.
class DesktopFileDialogRun : public DesktopFileDialogX11 {
  protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("NORTEKA_DIALOG_RUN")) {
            GTEST_SKIP() << "one run of FreshStartsProposeNoExistingFile";
        }
    }
};

TEST_F(DesktopFileDialogRun, OneFreshStart) {
    const QByteArray run = qgetenv("NORTEKA_DIALOG_RUN");
    const std::filesystem::path programFolder(qgetenv("NORTEKA_DIALOG_FOLDER").toStdString());
    auto desktop = qt::realDesktop(programFolder);
    std::optional<QString> handedBack;
    desktop.chooseFile = [&, real = desktop.chooseFile](QWidget* parent,
                                                        const qt::FileDialogRequest& r) {
        const auto file = real(parent, r);
        handedBack = file ? std::optional<QString>(file->path) : std::nullopt;
        return std::optional<qt::ChosenFile>();  // nothing is written or read
    };
    app::Program program(desktop);
    auto* form = &program.Form1();
    program.start();
    ASSERT_NO_FATAL_FAILURE(testing_support::unlockWithRealClick(program));

    // Watches the active window: once the dialog has been active for a second, Return; once
    // Return has had its time, Escape until the dialog is gone.
    const QString main = QString::number(form->winId());
    QElapsedTimer since;
    int step = 0;
    QTimer driver;
    driver.setInterval(200);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QProcess active;
        active.start(QStringLiteral("xdotool"), {"getactivewindow"});
        active.waitForFinished(2000);
        const QString id = QString::fromLatin1(active.readAllStandardOutput()).trimmed();
        if (step == 0 && !id.isEmpty() && id != main) {
            step = 1;
            since.start();
        } else if (step == 1 && since.elapsed() >= 1000) {
            QProcess::execute(QStringLiteral("xdotool"), {"key", "Return"});
            step = 2;
            since.start();
        } else if (step == 2 && since.elapsed() >= 800) {
            QProcess::execute(QStringLiteral("xdotool"), {"key", "Escape"});
        }
    });
    driver.start();
    if (run == "save") {
        form->SaveBtnClick();
    } else {
        form->OpenBtnClick();
    }
    driver.stop();
    ASSERT_GE(step, 2) << "the dialog did not come up";
    std::printf("handed back: %s\n", handedBack ? handedBack->toUtf8().constData() : "");
    std::fflush(stdout);
    std::filesystem::current_path(std::filesystem::temp_directory_path());
}

// The program folder holds the read-me: neither dialog may propose it (nor any other file)
// when the program offers no name, in any of many fresh starts of the desktop's dialog,
// whose own choices vary from start to start.  Files the filter hides make the folder's
// listing arrive late, after the name field has the focus, as on a slow disk: the save
// dialog's field then fills itself with the one name the filter shows.
TEST_F(DesktopFileDialogX11, FreshStartsProposeNoExistingFile) {
    if (!qEnvironmentVariableIsEmpty("NORTEKA_DIALOG_RUN")) {
        GTEST_SKIP() << "starts the runs, never runs inside one";
    }
    writeBytes(folder / "Readme.txt", "the read-me");
    writeBytes(folder / "key.mkf", "pw");
    for (int hidden = 0; hidden < 2000; ++hidden) {
        writeBytes(folder / ("hidden" + std::to_string(hidden) + ".dat"), "");
    }
    // Each run is this executable again, started through /proc/self/exe: the rig runs it as
    // an ordinary user, who may not be able to enter the folders above the build tree (a
    // clone in root's 0700 home), and the link reaches the file without walking them.
    const QString self = QStringLiteral("/proc/self/exe");
    for (const char* kind : {"save", "open"}) {
        for (int start = 1; start <= 10; ++start) {
            QProcess run;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("NORTEKA_DIALOG_RUN", kind);
            env.insert("NORTEKA_DIALOG_FOLDER", QString::fromStdString(folder.path().string()));
            run.setProcessEnvironment(env);
            run.start(self, {"--gtest_filter=*.OneFreshStart"});
            ASSERT_TRUE(run.waitForFinished(30000)) << kind << " run " << start;
            ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardOutput().toStdString();
            const QString out = QString::fromUtf8(run.readAllStandardOutput());
            const qsizetype at = out.indexOf(QStringLiteral("handed back: "));
            ASSERT_GE(at, 0) << out.toStdString();
            const QString handedBack = out.mid(at + 13).section(u'\n', 0, 0);
            EXPECT_EQ(handedBack.toStdString(), "") << kind << " dialog, start " << start;
        }
    }
    EXPECT_EQ(readBytes(folder / "Readme.txt"), "the read-me");
}

}  // namespace
