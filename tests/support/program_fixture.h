// A started program in a temporary program folder, with a desktop that answers for the user.
#pragma once

#include "core/password/key_checker.h"
#include "core/records/record_file.h"
#include "support/test_support.h"
#include "ui/app/program.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QTest>

#include <memory>
#include <optional>
#include <thread>
#include <utility>

namespace testing_support {

class ProgramTest : public ::testing::Test {
  protected:
    // The key file's contents before start; no key file at all when nullopt.
    virtual std::optional<std::string> keyFile() const { return std::string("pw"); }
    // Whether the test starts past the gate, with the stored password "pw" typed in.
    virtual bool startUnlocked() const { return true; }

    // Lets queued window activations arrive.
    static void settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(5);
        }
    }

    void SetUp() override {
        if (const auto key = keyFile()) {
            writeBytes(folder / "key.mkf", *key);
        }
        program = std::make_unique<app::Program>(fake.desktop);
        form = &program->Form1();
        program->start();
        settle();
        if (startUnlocked()) {
            program->FormPass().EditPassIn->setText("pw");
            program->FormPass().ButtonInputClick();
            settle();
            ASSERT_EQ(QApplication::activeWindow(), form);
            ASSERT_TRUE(form->isEnabled());
        }
    }

    void TearDown() override {
        program.reset();
        // A check the entry window dropped may still derive on its worker thread, which then
        // ends by itself: the next test, and the end of the process, come after it.
        while (password::KeyChecker::workersAlive() != 0) {
            std::this_thread::yield();
        }
        std::filesystem::current_path(std::filesystem::temp_directory_path());
    }

    void typeInto(QWidget* field, const QString& text) {
        field->setFocus();
        typeText(field, text);
    }
    void fill(const QString& tag) {
        typeInto(form->controls().EditName, tag + "名前");
        typeInto(form->controls().EditLogin, tag + "id");
        typeInto(form->controls().EditPW, tag + "pw");
        typeInto(form->controls().EditURL, "https://" + tag + ".example/");
        typeInto(form->controls().Memo, tag + "メモ");
    }
    QStringList shown() const {
        return {form->controls().EditName->text(), form->controls().EditLogin->text(),
                form->controls().EditPW->text(), form->controls().EditURL->text(),
                form->controls().Memo->toPlainText()};
    }
    void click(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // Shows one of the main window's tool windows, which must come up active.
    static void present(qt::ToolWindow& window) {
        window.present();
        settle();
        ASSERT_TRUE(window.isVisible());
        ASSERT_EQ(QApplication::activeWindow(), &window);
    }
    // Opens a record file that holds book through the Open command, as the user would: the
    // fields then show its slot 1, and nothing is unsaved.  A save question on the way is
    // answered No; neither it nor the dialog is recorded.
    void openBook(const book::RecordBook& book) {
        const auto file = folder / "opened.txt";
        records::writeRecordFile(book, file);
        qt::Desktop& desktop = program->desktop();
        const auto ask = std::exchange(
            desktop.ask, [](QWidget*, const qt::Question&) { return qt::Answer::No; });
        const auto choose =
            std::exchange(desktop.chooseFile, [&](QWidget*, const qt::FileDialogRequest&) {
                return std::optional<qt::ChosenFile>({QString::fromStdString(file.string()), 0});
            });
        click(form->controls().OpenBtn);
        desktop.ask = ask;
        desktop.chooseFile = choose;
    }

    TempFolder folder;
    FakeDesktop fake{folder.path()};
    std::unique_ptr<app::Program> program;
    app::TForm1* form = nullptr;
};

inline const QStringList kEmptyFields{"", "", "", "", ""};

}  // namespace testing_support
