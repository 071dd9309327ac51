// What the file and transfer commands share of their file dialogs: file names between Qt and
// the core, the folder a dialog starts in, and the question before a file is replaced.
#pragma once

#include "qt/desktop.h"

#include <QString>
#include <QWidget>

#include <filesystem>

namespace files {

// A name a dialog gave as the file system's bytes, and back.
std::filesystem::path toPath(const QString& name);
QString fromPath(const std::filesystem::path& path);

// A folder as a file dialog starts in it: its name with the trailing separator.
QString startFolder(const std::filesystem::path& folder);

// Whether a chosen file may be written: a new file may, an existing one only when the user
// answers Yes to the overwrite question.  Tested again after the question, which may have
// stood open for a while: a file that another program removed meanwhile is written like any
// new one, whatever the answer, and one that came meanwhile is not.
bool mayWrite(const qt::Desktop& desktop, QWidget* window, const std::filesystem::path& file);

}  // namespace files
