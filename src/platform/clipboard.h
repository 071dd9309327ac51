// Copying to the clipboard as plain text marked as a secret, so that clipboard managers that
// honour the mark keep no history of it; pasting it anywhere gives the plain text.
#pragma once

#include <QString>

namespace platform {

inline constexpr const char* kPasswordManagerHint = "x-kde-passwordManagerHint";

void copySecretText(const QString& text);

}  // namespace platform
