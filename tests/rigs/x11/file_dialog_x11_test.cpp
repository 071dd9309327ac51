// The desktop's own file dialog (GTK, through Qt's platform theme) on a real X server: it
// starts in the program folder, hands back a typed name that does not exist without a
// message, and leaves no trail of the chosen files in the desktop's recent files.
// Run with QT_QPA_PLATFORMTHEME=gtk3 by x11/input_method_rig.sh, which gives the run its own
// home and data folders.
#include "qt/desktop.h"
#include "support/test_support.h"
#include "ui/app/program.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

namespace {

using testing_support::readBytes;
using testing_support::TempFolder;
using testing_support::writeBytes;

class DesktopFileDialogX11 : public ::testing::Test {
  protected:
    // Types a full name into the dialog's location entry and presses Enter, again every
    // two seconds until the dialog has closed (the dialog may not take keys at first).
    std::optional<QString> typeInto(qt::FileDialogKind kind, const QString& typed) {
        const auto desktop = qt::realDesktop(folder.path());
        std::optional<QString> chosen;
        whileTyping(typed, [&] {
            const QString start = QString::fromStdString(folder.path().string()) + u'/';
            chosen = desktop.chooseFile(nullptr, {kind, start, "", "Text File(*.txt)|*.txt"});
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
    bool qtOwnDialog = false;
};

TEST_F(DesktopFileDialogX11, OpenTakesAnyTypedNameAndLeavesNoRecentFiles) {
    if (qgetenv("QT_QPA_PLATFORMTHEME") != "gtk3") {
        GTEST_SKIP() << "runs with the GTK platform theme";
    }
    writeBytes(folder / "pw.txt", "x");
    const QString start = QString::fromStdString(folder.path().string()) + u'/';
    EXPECT_EQ(typeInto(qt::FileDialogKind::Open, start + "pw.txt"), start + "pw.txt");
    EXPECT_EQ(typeInto(qt::FileDialogKind::Open, start + "missing.txt"), start + "missing.txt");
    EXPECT_FALSE(qtOwnDialog) << "the desktop's dialog was shown";
    const auto recent = std::filesystem::path(
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString() +
        "/recently-used.xbel");
    const std::string trail = std::filesystem::exists(recent) ? readBytes(recent) : "";
    EXPECT_EQ(trail.find(folder.path().string()), std::string::npos) << trail;
}

TEST_F(DesktopFileDialogX11, OpenOfAMissingNameDoesNothingAndTheGateStaysQuiet) {
    if (qgetenv("QT_QPA_PLATFORMTHEME") != "gtk3") {
        GTEST_SKIP() << "runs with the GTK platform theme";
    }
    writeBytes(folder / "key.mkf", "pw");
    app::Program program(qt::realDesktop(folder.path()));
    auto* form = &program.Form1();
    program.start();
    auto* pass = &program.FormPass();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == pass; }, 5000));
    pass->EditPassIn->setText("pw");
    pass->ButtonInputClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == form; }, 5000));
    form->EditName->setText("kept");
    form->EditName->setEdited(false);
    QSignalSpy gate(form->activation(), &qt::ActivationWatcher::activated);
    const QString start = QString::fromStdString(folder.path().string()) + u'/';
    std::filesystem::create_directory(folder / "sub");
    whileTyping(start + "sub/missing.txt", [&] { form->OpenBtnClick(); });
    EXPECT_EQ(std::filesystem::current_path(), folder / "sub") << "the name was chosen";
    EXPECT_FALSE(qtOwnDialog) << "the desktop's dialog was shown";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no message";
    EXPECT_EQ(form->EditName->text(), "kept");
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == form; }, 5000));
    QTest::qWait(300);
    EXPECT_EQ(gate.count(), 0) << "closing a file dialog does not run the gate";
    std::filesystem::current_path(std::filesystem::temp_directory_path());
}

}  // namespace
