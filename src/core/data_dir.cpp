#include "core/data_dir.h"

#include "data/local/app_database.h"

#include <QDir>
#include <QStandardPaths>

namespace qm {

bool takeDataDirOption(QStringList& args, QString& dataDir, QString& error) {
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    if (a == QLatin1String("--data-dir")) {
      if (i + 1 >= args.size() || args[i + 1].isEmpty()) {
        error = QStringLiteral("--data-dir needs a folder");
        return false;
      }
      dataDir = args[i + 1];
      args.remove(i, 2);
      return true;
    }
    if (a.startsWith(QLatin1String("--data-dir="))) {
      dataDir = a.mid(int(qstrlen("--data-dir=")));
      args.removeAt(i);
      if (dataDir.isEmpty()) {
        error = QStringLiteral("--data-dir needs a folder");
        return false;
      }
      return true;
    }
  }
  return true;
}

QString resolveDataDir(const QStringList& args) {
  QStringList rest = args;
  QString dir;
  QString error;
  if (takeDataDirOption(rest, dir, error) && !dir.isEmpty()) return QDir(dir).absolutePath();
  const QString env = qEnvironmentVariable("QUILLMERE_DATA_DIR");
  if (!env.isEmpty()) return QDir(env).absolutePath();
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString databasePath(const QString& dataDir) {
  return QDir(dataDir).filePath(QString::fromLatin1(AppDatabase::fileName));
}

}  // namespace qm
