/*
 * Sends simulated and real input to widgets, watches for the busy cursor and stands in for the
 * user's desktop. FakeDesktop fills the callbacks of its qt::Desktop member: they record the call
 * or return a preset value, and questions and file dialogs take their answers from queues that the
 * test fills beforehand.
 */
#include "support/test_support.h"

#include "qt/widgets.h"

#include <gtest/gtest.h>
#include <QProcess>
#include <QTest>

#include <atomic>
#include <thread>

namespace testing_support {

void typeText(QWidget* widget, const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A high surrogate takes the unit after it along, so a pair makes one event; at the very
        // end of the text it goes alone.
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString one = text.mid(i, n);
        i += n - 1;
        if (n == 1 && one[0].unicode() >= 0x20 && one[0].unicode() < 0x7f) {
            QTest::keyClick(widget, one[0].toLatin1());
        } else {
            // Text outside printable ASCII goes out with Key_unknown, and the event carries the
            // characters themselves.
            QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, one, Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, one, Qt::NoModifier);
        }
    }
}

bool busyWhile(const std::function<void()>& action, const std::function<void()>& whenBusy) {
    std::atomic<bool> done{false};
    std::atomic<bool> seen{false};
    std::thread watcher([&] {
        while (!done.load()) {
            if (!seen.load() && qt::BusyCursor::shown()) {
                // Set before the call, so whenBusy runs at most once.
                seen = true;
                if (whenBusy) {
                    whenBusy();
                }
            }
            std::this_thread::yield();
        }
    });
    action();
    // Ends the watcher's loop; the join must come before the return because the thread uses these
    // locals by reference.
    done = true;
    watcher.join();
    return seen.load();
}

void xdotool(const QStringList& args) {
    // execute returns a negative number when the program cannot start or crashes, so that fails
    // here too.
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), args), 0)
        << args.join(u' ').toStdString();
}

void realClick(QWidget* widget, QPoint at, int button, int count) {
    const QPoint p = widget->mapToGlobal(at);
    QStringList args{"mousemove", QString::number(p.x()), QString::number(p.y()), "click"};
    if (count > 1) {
        args << "--repeat" << QString::number(count) << "--delay"
             << "80";
    }
    args << QString::number(button);
    xdotool(args);
}

FakeDesktop::FakeDesktop(std::filesystem::path programFolder) {
    desktop.ask = [this](QWidget*, const qt::Question& q) {
        questions.push_back(q);
        // An unexpected question fails the test but still gets an answer, since front() on an
        // empty queue is undefined.
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected question: " << q.text.toStdString();
            return qt::Answer::Cancel;
        }
        const auto a = answers.front();
        answers.pop_front();
        return a;
    };
    desktop.showError = [this](QWidget*, const QString& message) { errors.push_back(message); };
    desktop.tell = [this](QWidget*, const qt::Notice& notice) { told.push_back(notice); };
    desktop.chooseFile = [this](QWidget*, const qt::FileDialogRequest& r) {
        dialogs.push_back(r);
        if (chosenFiles.empty()) {
            ADD_FAILURE() << "unexpected file dialog";
            return std::optional<qt::ChosenFile>();
        }
        const QString chosen = chosenFiles.front();
        chosenFiles.pop_front();
        int type = r.type;
        if (!chosenTypes.empty()) {
            type = chosenTypes.front();
            chosenTypes.pop_front();
        }
        return chosen.isEmpty() ? std::nullopt : std::optional<qt::ChosenFile>({chosen, type});
    };
    desktop.shellOpen = [this](const QString& target) { opened.push_back(target); };
    desktop.documentsFolder = [this] { return documentsFolder; };
    // Must come before the move below, which leaves programFolder unspecified.
    desktop.readme = programFolder / "Readme.txt";
    desktop.programFolder = std::move(programFolder);
}

bool anyFieldEdited(const app::TForm1& form) {
    return form.controls().EditName->edited() || form.controls().EditLogin->edited() ||
           form.controls().EditPW->edited() || form.controls().EditURL->edited() ||
           form.controls().Memo->edited();
}

}  // namespace testing_support
