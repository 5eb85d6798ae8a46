/*
 * Finds the data folder from the --data-dir option, then QUILLMERE_DATA_DIR, then the per-user
 * application-data location. It also names the store's file inside that folder, checks the raw
 * argument and environment bytes for UTF-8, and builds the arguments a launcher passes.
 */
#include "core/data_dir.h"

#include "data/local/app_database.h"

#include <QDir>
#include <QStandardPaths>
#include <QStringDecoder>

namespace qm {

// Only the first --data-dir is taken and removed; a later one stays in `args`. A missing or empty
// value is an error. The "=" form is removed from `args` even when it turns out to be empty.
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
  // A malformed option is not reported here; the environment variable and then the default folder
  // are used instead.
  if (takeDataDirOption(rest, dir, error) && !dir.isEmpty()) return QDir(dir).absolutePath();
  const QString env = qEnvironmentVariable("QUILLMERE_DATA_DIR");
  if (!env.isEmpty()) return QDir(env).absolutePath();
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString databasePath(const QString& dataDir) {
  return QDir(dataDir).filePath(QString::fromLatin1(AppDatabase::fileName));
}

namespace {

bool isUtf8(const QByteArray& bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  (void)QString(utf8(bytes));
  return !utf8.hasError();
}

}  // namespace

QString dataDirEncodingError(const QList<QByteArray>& arguments, const QByteArray& environment) {
  const QString rule = QStringLiteral(" is not UTF-8 text; Quillmere keeps its data only in folders named in UTF-8");
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QByteArray& a = arguments[i];
    // Words after "--" are not options, so a folder-like word there is not checked.
    if (a == "--") break;
    if (a == "--data-dir" && i + 1 < arguments.size() && !isUtf8(arguments[i + 1]))
      return QStringLiteral("the folder after --data-dir") + rule;
    // 11 is the length of "--data-dir=".
    if (a.startsWith("--data-dir=") && !isUtf8(a.mid(11))) return QStringLiteral("the folder of --data-dir=") + rule;
  }
  if (!environment.isEmpty() && !isUtf8(environment)) return QStringLiteral("QUILLMERE_DATA_DIR") + rule;
  return {};
}

QStringList launcherDataDirArguments(const QString& dataDir) {
  const QString standard = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  // Both sides go through cleanPath, so "DIR/" still matches the default folder. Any other folder
  // is passed as a clean absolute path.
  if (dataDir.isEmpty() || QDir::cleanPath(dataDir) == QDir::cleanPath(standard)) return {};
  return {QStringLiteral("--data-dir"), QDir::cleanPath(QDir(dataDir).absolutePath())};
}

}  // namespace qm
