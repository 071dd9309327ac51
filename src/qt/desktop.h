// What the windows need from the desktop, behind one seam: questions and notices in message
// boxes, the standard error box, the file dialogs, the shell's "open" service and the
// program folder.  The program uses the real desktop; tests give their own answers through
// the same struct.
#pragma once

#include "core/text/program_name.h"

#include <QString>

#include <exception>
#include <filesystem>
#include <functional>
#include <optional>

class QFileDialog;
class QWidget;

namespace qt {

// The application title (text::kApplicationTitle): the caption of the error box and the
// name of the task-bar entry.
inline const QString kApplicationTitle = QString::fromUtf8(text::kApplicationTitle);

enum class Answer { Ok, Cancel, Yes, No };
enum class Buttons { OkCancel, YesNoCancel, YesNo };

struct Question {
    QString text;
    QString title;
    Buttons buttons;
};

enum class FileDialogKind { Open, Save };

struct FileDialogRequest {
    FileDialogKind kind;
    QString startFolder;  // with its trailing separator
    QString fileName;     // the name the dialog offers
    // "Text File(*.txt)|*.txt": a caption and its pattern; several types are several such
    // pairs, "KeePass XML (*.xml)|*.xml|CSV (*.csv)|*.csv".
    QString filter;
    int type = 0;               // the type chosen at first, counted from 0
    QString title = QString();  // the dialog's title; when empty, the desktop's own for its kind
};

// What a file dialog with several types gives back.
struct ChosenFile {
    QString path;
    int type;  // the type chosen at the end, counted from 0
};

// Something the user is told, under a title (the application's, kApplicationTitle, unless a
// command has its own).
struct Notice {
    QString text;
    QString title;
    bool warning;  // a warning icon; an information icon otherwise
};

struct Desktop {
    // Asks a question in a warning message box.
    std::function<Answer(QWidget* parent, const Question&)> ask;
    // Shows an error in the standard error box.
    std::function<void(QWidget* parent, const QString& message)> showError;
    // Tells the user something in a message box with the notice's title, with a warning icon
    // when it needs their attention, an information icon otherwise.
    std::function<void(QWidget* parent, const Notice&)> tell;
    // Runs a file dialog: the chosen path and which of the filter's types was chosen, or
    // nothing when cancelled.
    std::function<std::optional<ChosenFile>(QWidget* parent, const FileDialogRequest&)> chooseFile;
    // Hands a text to the desktop's "open" service; failures are not reported.
    std::function<void(const QString& target)> shellOpen;
    // The program folder: the key file lives there and the file dialogs start there.
    std::filesystem::path programFolder;
    // The read-me file, an absolute path, which the start chooses (main/readme_file.h): the
    // one beside the executable, else the one the installed package keeps.
    std::filesystem::path readme;
    // The user's documents folder, where the export and import dialogs start, with its
    // trailing separator (userDocumentsFolder).
    std::function<QString()> documentsFolder;
};

// The real desktop, with the program folder given.
Desktop realDesktop(std::filesystem::path programFolder);

// The user's documents folder as xdg-user-dirs names it (XDG_DOCUMENTS_DIR), with its
// trailing separator; the home folder when that folder does not exist.
QString userDocumentsFolder();

// The folder of the running executable, symbolic links resolved.
std::filesystem::path executableFolder();

// Sets a file dialog up for a request: its kind, the filter's types, the start folder and
// offered name, no overwrite prompt and no extension of its own.
void prepareFileDialog(QFileDialog& dialog, const FileDialogRequest& request);

// The argument list handed to xdg-open for a target: one argument, never an option.
QStringList openServiceArguments(const QString& target);

// What the standard error box says for an error a handler raised, always in Japanese: the
// message of the core's own error (core::Failure, file errors included) as it stands; for no
// memory, and for any other error (the C++ library's, whose texts are English), a text of
// the program's.
QString errorBoxText(const std::exception& error);

// Runs a handler the way the program runs every event handler: an error raised inside it
// ends it at the failing step and is shown in the standard error box (errorBoxText); the
// program goes on.
template <class F>
void runHandler(const Desktop& desktop, QWidget* window, F&& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        desktop.showError(window, errorBoxText(e));
    }
}

}  // namespace qt
