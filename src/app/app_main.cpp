#include "app/app_main.h"

#include "cli/todo_command.h"
#include "base/async.h"
#include "base/log.h"
#include "core/data_dir.h"
#include "core/deep_links.h"
#include "core/registry.h"
#include "core/services/null_services.h"
#include "core/services/system_time_zone.h"
#include "core/startup.h"
#include "core/store_check.h"
#include "data/local/app_database.h"
#include "data/sync/cloud_config.h"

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

struct AppContext {
  Registry* registry;
  SupabaseService* cloud;
  NotificationSetup* notifications;
  LinkSource* links;
  QWidget* window;
};

// Start-up up to the first screen, then the window. A failure here (a damaged store, say) ends the
// process with the error instead of showing a window over broken state.
QCoro::Task<> startAndShow(AppContext ctx) {
  try {
    co_await runStartup(*ctx.registry, *ctx.cloud, *ctx.notifications, *ctx.links, nullptr);
  } catch (const std::exception& e) {
    QTextStream(stderr) << "Quillmere could not start: " << e.what() << "\n";
    QCoreApplication::exit(1);
    co_return;
  }
  ctx.window->show();
}

int runWindow(int argc, char** argv, const QString& dataDir, const QStringList& args, SystemTimeZonePin& timeZone) {
  QApplication app(argc, argv);
  timeZone.startWatching();
  RegistryConfig config;
  config.dataDir = dataDir;
  SupabaseService cloud(CloudConfig::fromBuild());
  config.cloud = &cloud;
  Registry registry(config);
  NullNotificationSetup notifications;
  CommandLineLinkSource links(args);

  QWidget window;
  window.setObjectName(QStringLiteral("mainWindow"));
  window.setWindowTitle(QStringLiteral("Quillmere"));
  window.resize(360, 700);
  window.setMinimumSize(300, 500);

  detach(startAndShow(AppContext{&registry, &cloud, &notifications, &links, &window}),
         QStringLiteral("Start-up failed: "));
  return QApplication::exec();
}

}  // namespace

int appMain(int argc, char** argv) {
  QCoreApplication::setApplicationName(QStringLiteral("Quillmere"));
  QCoreApplication::setApplicationVersion(QStringLiteral(QM_VERSION));

  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);

  // Before any local time is computed; lives for the whole process.
  SystemTimeZonePin timeZone;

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

  if (!args.isEmpty() && args.first() == QLatin1String("todo")) {
    QCoreApplication app(argc, argv);
    if (dataDir.isEmpty()) dataDir = resolveDataDir({});
    AppDatabase db(databasePath(dataDir));
    const int code = runTodoCommand(args.mid(1), db, out, err);
    out.flush();
    err.flush();
    return code;
  }

  for (const auto& a : args) {
    if (a.startsWith(QLatin1String("-"))) {
      err << "quillmere: unknown option " << a << "\n" << kUsage;
      return 2;
    }
  }
  return runWindow(argc, argv, dataDir.isEmpty() ? resolveDataDir({}) : QDir(dataDir).absolutePath(), args, timeZone);
}

}  // namespace qm
