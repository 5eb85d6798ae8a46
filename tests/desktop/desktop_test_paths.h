#pragma once

// Where the desktop tests find the build and the source tree: the test program runs from
// <build>/tests, the application from <build>, and the build folder sits inside the source tree.

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QString>

namespace qm::test {

// The folder of the quillmere executable (the build folder).
inline QString buildDir() {
  return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
}

// The source tree holding this build, or empty when the build lives elsewhere.
inline QString sourceDir() {
  QDir dir(buildDir());
  do {
    if (QFileInfo::exists(dir.filePath(QStringLiteral("packaging/linux/com.verrick.quillmere.desktop"))))
      return dir.absolutePath();
  } while (dir.cdUp());
  return {};
}

}  // namespace qm::test
