#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QString>

namespace qm::test {

// Pictures for people to look at, saved beside the test programs' build folder (BUILD/screens).
inline QString screensDir() {
  const QString dir = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../screens")).absolutePath();
  QDir().mkpath(dir);
  return dir;
}

inline void saveScreen(const QImage& image, const QString& name) {
  image.save(screensDir() + QLatin1Char('/') + name + QStringLiteral(".png"));
}

}  // namespace qm::test
