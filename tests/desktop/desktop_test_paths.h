#pragma once

// Where the desktop tests find the build: the test program runs from <build>/tests, the application
// (with its assets beside it) from <build>.

#include <QCoreApplication>
#include <QDir>
#include <QString>

namespace qm::test {

// The folder of the quillmere executable (the build folder).
inline QString buildDir() {
  return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
}

}  // namespace qm::test
