/*
 * Writes a file only when its bytes differ from what is already there. It compares the new text
 * against the current contents, then creates the folder and replaces the file through QSaveFile,
 * so readers never see a half-written file.
 */
#include "core/services/desktop/xdg_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace qm {

QString writeTextFileIfChanged(const QString& path, const QString& text, bool* changed) {
  const QByteArray bytes = text.toUtf8();
  if (changed) *changed = false;
  {
    QFile current(path);
    // A missing or unreadable file falls through to a write. Identical bytes return success with
    // changed left false.
    if (current.open(QIODevice::ReadOnly) && current.readAll() == bytes) return {};
  }
  const QString dir = QFileInfo(path).absolutePath();
  if (!QDir().mkpath(dir)) return QStringLiteral("cannot create ") + dir;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    return QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString();
  file.write(bytes);
  // QSaveFile renames its temporary file over the path only on commit, and changed is set only
  // after that succeeds.
  if (!file.commit()) return QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString();
  if (changed) *changed = true;
  return {};
}

}  // namespace qm
