#pragma once

#include <QString>

namespace qm {

// Writes `text` (UTF-8) to `path` atomically, creating the folder, unless the file already holds
// exactly that text (so desktops watching the folder see no change). Returns the error, empty on success;
// `changed`, when given, says whether the file was written.
QString writeTextFileIfChanged(const QString& path, const QString& text, bool* changed = nullptr);

}  // namespace qm
