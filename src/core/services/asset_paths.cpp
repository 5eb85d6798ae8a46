/*
 * Builds the paths of asset files from a folder found relative to the running executable; the
 * other helpers only join a fixed subfolder and extension onto the folder they are given and never
 * check that the file exists.
 */
#include "core/services/asset_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace qm {

QString findAssetDir(const QString& executableDir) {
  const QDir exe(executableDir);
  const QString beside = exe.absoluteFilePath(QStringLiteral("assets"));
  if (QFileInfo(beside).isDir()) return QDir::cleanPath(beside);
  // Relative to the executable, so for example /usr/bin resolves to /usr/share/quillmere/assets
  // after cleanPath removes the "..".
  const QString installed = exe.absoluteFilePath(QStringLiteral("../share/quillmere/assets"));
  if (QFileInfo(installed).isDir()) return QDir::cleanPath(installed);
  return QDir::cleanPath(beside);
}

QString applicationAssetDir() {
  return findAssetDir(QCoreApplication::applicationDirPath());
}

QString trayIconFile(const QString& assetDir, const QString& name, int size) {
  // For example, ("/a", "n", 32) gives "/a/tray/n-32.png".
  return assetDir + QStringLiteral("/tray/") + name + QLatin1Char('-') + QString::number(size) + QStringLiteral(".png");
}

QString trayIconIcoFile(const QString& assetDir, const QString& name) {
  return assetDir + QStringLiteral("/tray/") + name + QStringLiteral(".ico");
}

QString soundFile(const QString& assetDir, const QString& name) {
  return assetDir + QStringLiteral("/sounds/") + name + QStringLiteral(".wav");
}

QString appIconFile(const QString& assetDir) {
  return assetDir + QStringLiteral("/images/icon.png");
}

}  // namespace qm
