#include "app/app_main.h"

#include "core/data_dir.h"
#include "core/store_check.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>
#include <QWidget>

#include <cstdio>
#include <memory>

namespace qm {
namespace {

const char* const kUsage =
    "Usage: quillmere [options] [quillmere://link]\n"
    "       quillmere todo add|list|done|undo|rm ...   (run 'quillmere todo help')\n"
    "\n"
    "Options:\n"
    "  --data-dir DIR   keep the data in DIR (also QUILLMERE_DATA_DIR)\n"
    "  --check          check the local store: open and upgrade it, run SQLite's integrity check,\n"
    "                   print the schema version, the file and the rows of each table\n"
    "  --version        print the version\n"
    "  --help           print this help\n";

int runWindow(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setObjectName(QStringLiteral("mainWindow"));
  window.setWindowTitle(QStringLiteral("Quillmere"));
  window.resize(360, 700);
  window.setMinimumSize(300, 500);
  window.show();
  return QApplication::exec();
}

}  // namespace

int appMain(int argc, char** argv) {
  QCoreApplication::setApplicationName(QStringLiteral("Quillmere"));
  QCoreApplication::setApplicationVersion(QStringLiteral(QM_VERSION));

  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);

  QTextStream out(stdout);
  QTextStream err(stderr);

  QString dataDir;
  QString error;
  if (!takeDataDirOption(args, dataDir, error)) {
    err << "quillmere: " << error << "\n";
    return 2;
  }

  if (args.contains(QStringLiteral("--version"))) {
    out << "Quillmere " << QM_VERSION << "\n";
    return 0;
  }
  if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
    out << kUsage;
    return 0;
  }

  const bool check = args.contains(QStringLiteral("--check"));
  if (check) {
    QCoreApplication app(argc, argv);
    if (dataDir.isEmpty()) dataDir = resolveDataDir({});
    return runStoreCheck(databasePath(dataDir), out, err);
  }

  for (const auto& a : args) {
    if (a.startsWith(QLatin1String("-"))) {
      err << "quillmere: unknown option " << a << "\n" << kUsage;
      return 2;
    }
  }
  if (!dataDir.isEmpty()) qputenv("QUILLMERE_DATA_DIR", QDir(dataDir).absolutePath().toLocal8Bit());
  return runWindow(argc, argv);
}

}  // namespace qm
