#include "app/app_main.h"

#include "app/link_navigator.h"
#include "app/quillmere_app.h"
#include "base/run_to_completion.h"
#include "core/services/audio.h"
#include "core/services/autostart.h"
#include "core/services/desktop/desktop_services.h"
#include "core/services/desktop/home_widget_command.h"
#include "core/services/desktop/single_instance.h"
#include "core/services/desktop_identity.h"
#include "core/services/notification_center.h"
#include "core/services/tray.h"
#include "core/services/tray_icon_controller.h"
#include "core/services/tray_setup.h"
#include "core/theme/app_theme.h"
#include "core/theme/painted_icons.h"
#include "features/tasks/quick_add_window.h"
#include "features/timer/timer_engine.h"
#include "features/timer/timer_entries.h"
#include "l10n/app_localizations.h"

#include "base/async.h"
#include "base/log.h"
#include "base/memory.h"
#include "cli/command_line.h"
#include "cli/export_command.h"
#include "cli/todo_command.h"
#include "cli/widget_command.h"
#include "core/data_dir.h"
#include "core/deep_links.h"
#include "core/registry.h"
#include "core/services/system_time_zone.h"
#include "core/startup.h"
#include "core/store_check.h"
#include "data/local/app_database.h"
#include "data/sync/cloud_config.h"
#include "data/sync/supabase_sync_service.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTextStream>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <memory>
#include <optional>

namespace qm {
namespace {

const char* const kUsage =
    "Usage: quillmere [options] [quillmere://link]\n"
    "       quillmere todo add|list|done|undo|rm ...   (run 'quillmere todo help')\n"
    "       quillmere widget quillmere://ACTION         run a desktop-widget action\n"
    "       quillmere export --format csv|json DIR      export tasks, sessions and attributions\n"
    "       quillmere export --format ics FILE          open tasks with a deadline as a calendar\n"
    "       quillmere backup FILE                       copy the store (safe while Quillmere runs)\n"
    "\n"
    "Options:\n"
    "  --data-dir DIR   keep the data in DIR (also QUILLMERE_DATA_DIR)\n"
    "  --check          check the local store: open and upgrade it, run SQLite's integrity check,\n"
    "                   print the schema version, the file and the rows of each table\n"
    "  --quick-add      show the quick-add card (in the running Quillmere when there is one)\n"
    "  --version        print the version\n"
    "  --help           print this help\n";

// Hooks for the window benchmarks (bench/bench_window.cpp), QUILLMERE_PROBE=
//   first-frame    prints "first-frame" once the first frame is drawn and quits;
//   idle-rss       three idle seconds after it prints "rss <kB>" and quits;
//   timer-tab      after it starts a work phase and shows the timer tab, and two seconds later prints
//                  "ready" (the benchmark then counts the process's wake-ups);
//   timer-hidden   the same with the window hidden.
void installProbe(MainShell* shell, Registry& registry) {
  const QByteArray probe = qgetenv("QUILLMERE_PROBE");
  if (probe.isEmpty()) return;
  QObject::connect(shell, &MainShell::firstFrameShown, shell, [probe, shell, &registry] {
    QTextStream out(stdout);
    if (probe == "first-frame") {
      out << "first-frame" << Qt::endl;
      shell->quit();
    } else if (probe == "idle-rss") {
      QTimer::singleShot(3000, shell, [shell] {
        QFile status(QStringLiteral("/proc/self/status"));
        QString rss;
        if (status.open(QIODevice::ReadOnly)) {
          for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:")) rss = QString::fromLatin1(line.mid(6).trimmed().split(' ').value(0));
          }
        }
        QTextStream(stdout) << "rss " << rss << Qt::endl;
        shell->quit();
      });
    } else if (probe == "timer-tab" || probe == "timer-hidden") {
      detach(registry.timerProvider().start(), QStringLiteral("Timer start failed: "));
      if (probe == "timer-hidden") {
        shell->hide();
      } else if (auto* tab = shell->findChild<QAbstractButton*>(QStringLiteral("tabTimer"))) {
        tab->click();
      }
      QTimer::singleShot(2000, shell, [] { QTextStream(stdout) << "ready" << Qt::endl; });
    }
  });
}

// Start-up's bursts (the store's first reads, the task list's first grouping, the widget file pushed
// half a second after it) are over a second after the task list first arrives: the heap pages they
// freed go back to the system then.
void releaseMemoryAfterStartup(Registry& registry) {
  auto& list = registry.taskListProvider();
  auto trimSoon = [] { QTimer::singleShot(1000, qApp, [] { releaseFreeMemory(); }); };
  if (list.get().dataOrPrevious()) {
    trimSoon();
    return;
  }
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = list.listen(qApp, [&list, connection, trimSoon] {
    if (!list.get().dataOrPrevious()) return;
    QObject::disconnect(*connection);
    trimSoon();
  });
}

struct AppContext {
  Registry* registry;
  SupabaseService* cloud;
  DesktopServices* desktop;
  LinkSource* links;
  ShellLinkNavigator* navigator;
  InstanceServer* instance;
  std::unique_ptr<QuillmereApp>* root;
};

// Steps 7 to 10 of start-up: the window, the tray, launch at login and the link scheme. The tray,
// autostart and scheme services guard themselves and log their own "… skipped: " lines.
void showWindowAndDesktop(const AppContext& ctx) {
  Registry& registry = *ctx.registry;
  DesktopServices& desktop = *ctx.desktop;
  // 7. The window.
  *ctx.root = std::make_unique<QuillmereApp>(registry, ShellServices{&desktop.tray(), &desktop.notifications(), &desktop.autostart(), &desktop.audio()});
  MainShell* shell = (*ctx.root)->shell();
  ctx.navigator->setShell(shell);
  installSignInConfirmation(registry, shell);
  installProbe(shell, registry);
  (*ctx.root)->showWindow();
  (*ctx.root)->listenToLaterLaunches(*ctx.instance);
  // Forwarded quick-add and widget requests run here, on the live engine and repositories.
  serveDesktopWidget(*ctx.instance, registry);
  // Every kind of request now has its receiver: perform those held since the start, then each as it
  // comes.
  ctx.instance->open();

  // 8 to 10 run right after the first frame: the tray asks the session bus for a status-notifier
  // host and registering the link handler starts helper programs (xdg-mime), each of which would
  // otherwise delay the window by milliseconds.
  QObject::connect(
      shell, &MainShell::firstFrameShown, shell,
      [registry = ctx.registry, desktop = ctx.desktop, cloud = ctx.cloud] {
        registry->releaseTaskList();
        // The cloud's warm-up request (connection and TLS set up ahead of the first real call).
        detach(cloud->prewarm());
        // 8. Tray: menu, icon and tooltip in the current language.
        const auto strings = registry->stringsProvider();
        installTray(desktop->tray(), desktop->trayIcons(), strings->trayShow(), strings->trayQuit(),
                    strings->appTitle());
        // 9. Launch at login, in line with the setting.
        desktop->autostart().init(desktop::appName(), desktop->executablePath());
        desktop->autostart().sync(registry->settingsProvider().currentOrDefaults().autostart);
        // 10. The quillmere:// scheme.
        desktop->urlScheme().registerScheme();
        releaseMemoryAfterStartup(*registry);
      },
      Qt::SingleShotConnection);
}

// Start-up with the desktop steps in their place. A failure of an unguarded step (a damaged store,
// say) ends the process with the error instead of showing a window over broken state.
QCoro::Task<> startAndShow(AppContext ctx) {
  auto desktopSteps = [ctx] { showWindowAndDesktop(ctx); };
  try {
    co_await runStartup(*ctx.registry, *ctx.cloud, ctx.desktop->notifications(), *ctx.links, ctx.navigator,
                        desktopSteps);
  } catch (const std::exception& e) {
    QTextStream(stderr) << "Quillmere could not start: " << e.what() << "\n";
    QCoreApplication::exit(1);
    co_return;
  }
}

// A later launch: hand the link (or a plain "show") to the running Quillmere and leave. A window still
// starting is waited for; if the holder went away meanwhile, this launch becomes the window after all.
std::optional<int> forwardToRunning(const QString& channel, CommandLineLinkSource& links,
                                    std::unique_ptr<InstanceServer>& instance) {
  InstanceMessage message;
  if (const auto link = links.initialLink()) {
    message.kind = InstanceMessageKind::Link;
    message.payload = link->toString(QUrl::FullyEncoded);
  }
  const QDeadlineTimer deadline(std::chrono::seconds(10));
  while (!(instance = InstanceServer::tryBecomePrimary(channel))) {
    const auto wait = std::chrono::milliseconds(std::max<qint64>(1, deadline.remainingTime()));
    const ForwardResult result = runToCompletion(forwardToPrimary(channel, message, wait));
    if (result == ForwardResult::Delivered) return 0;
    if (result == ForwardResult::NoHolder && !deadline.hasExpired()) continue;
    QTextStream(stderr) << "quillmere: " << forwardFailureText(result) << "\n";
    return 1;
  }
  return std::nullopt;
}

int runWindow(int argc, char** argv, const QString& dataDir, const QStringList& args, SystemTimeZonePin& timeZone) {
  // A long-running process: big temporary arrays go back to the system when freed. Before any thread
  // (Qt's own included) has made an arena.
  tuneAllocatorForLongRun();
  QApplication app(argc, argv);
  // Desktops match the window to the installed launcher (its icon and name) by this id.
  QGuiApplication::setDesktopFileName(QStringLiteral("com.verrick.quillmere"));
  CommandLineLinkSource links(args);

  // One Quillmere per user and data folder: a later launch forwards its request and exits.
  const InstanceChannel channel = instanceChannelFor(dataDir);
  if (!channel.path) {
    QTextStream(stderr) << "quillmere: " << channel.error << "\n";
    return 1;
  }
  std::unique_ptr<InstanceServer> instance;
  if (const auto forwarded = forwardToRunning(*channel.path, links, instance)) return *forwarded;
  instance->feed(links);
  // A widget action performed without a window may still be writing the timer: restore after it.
  InstanceActionLock(*channel.path).release();
  // The session bus connects on a pool thread while the store opens and the window is built.
  warmUpSessionBus();

  // Closing the window hides it; only Quit ends the process.
  QApplication::setQuitOnLastWindowClosed(false);
  timeZone.startWatching();

  DesktopServices desktop({}, {}, launcherDataDirArguments(dataDir));
  RegistryConfig config;
  config.dataDir = dataDir;
  SupabaseService cloud(CloudConfig::fromBuild());
  config.cloud = &cloud;
  config.cloudSync = [&cloud](Registry& r) -> std::unique_ptr<SyncService> {
    CloudClient* client = cloud.client();
    if (!client) return nullptr;
    return std::make_unique<SupabaseSyncService>(
        *client,
        SyncRepositories{r.taskRepoProvider(), r.pomodoroRepoProvider(), r.sessionAttributionRepoProvider(),
                         r.settingsRepoProvider(), r.profileRepoProvider()},
        r.authServiceProvider());
  };
  config.notifications = &desktop.notifications();
  config.reminders = &desktop.notifications();
  config.tray = &desktop.trayIcons();
  config.audio = &desktop.audio();
  config.followExternalWrites = true;
  Registry registry(config);
  installTimerEntries(registry);
  // The store opens and the settings load on the store's thread while the fonts are read here.
  (void)registry.settingsProvider();
  // Then the task list's first screen (a few dozen rows, enough for a tall window); the whole list is
  // read after the first frame.
  registry.deferTaskList(64);
  QApplication::setWindowIcon(paintedIcon(PaintedIcon::Tomato));
  installAppFonts();
  ShellLinkNavigator navigator;
  std::unique_ptr<QuillmereApp> root;

  detach(startAndShow(AppContext{&registry, &cloud, &desktop, &links, &navigator, instance.get(), &root}),
         QStringLiteral("Start-up failed: "));
  const int code = QApplication::exec();
  root.reset();
  return code;
}

}  // namespace

int appMain(int argc, char** argv) {
  QCoreApplication::setApplicationName(QStringLiteral("Quillmere"));
  QCoreApplication::setApplicationVersion(QStringLiteral(QM_VERSION));

  QStringList args;
  QList<QByteArray> rawArgs;
  for (int i = 1; i < argc; ++i) {
    args << QString::fromLocal8Bit(argv[i]);
    rawArgs << QByteArray(argv[i]);
  }

  // Before any local time is computed; lives for the whole process.
  SystemTimeZonePin timeZone;

  QTextStream out(stdout);
  QTextStream err(stderr);

  // The command is decided before any option is looked at: `todo add --check` is a todo command.
  const CommandLine cmd = parseCommandLine(args);
  // Before anything is created under a folder name that would not be the one given.
  if (const QString problem = dataDirEncodingError(rawArgs, qgetenv("QUILLMERE_DATA_DIR")); !problem.isEmpty()) {
    err << "quillmere: " << problem << "\n";
    return 2;
  }
  const auto dataDirOr = [&cmd] {
    return cmd.dataDir.isEmpty() ? resolveDataDir({}) : QDir(cmd.dataDir).absolutePath();
  };
  switch (cmd.kind) {
    case CommandLine::Kind::Error:
      err << "quillmere: " << cmd.error << "\n" << kUsage;
      return 2;
    case CommandLine::Kind::Version:
      out << "Quillmere " << QM_VERSION << "\n";
      return 0;
    case CommandLine::Kind::Help:
      out << kUsage;
      return 0;
    case CommandLine::Kind::Check: {
      QCoreApplication app(argc, argv);
      return runStoreCheck(databasePath(dataDirOr()), out, err);
    }
    case CommandLine::Kind::Todo: {
      QCoreApplication app(argc, argv);
      AppDatabase db(databasePath(dataDirOr()));
      const int code = runTodoCommand(cmd.todoArgs, db, out, err);
      out.flush();
      err.flush();
      return code;
    }
    case CommandLine::Kind::Export:
    case CommandLine::Kind::Backup: {
      QCoreApplication app(argc, argv);
      AppDatabase db(databasePath(dataDirOr()));
      const int code = cmd.kind == CommandLine::Kind::Export ? runExportCommand(cmd.exportArgs, db, out, err)
                                                             : runBackupCommand(cmd.exportArgs, db, out, err);
      out.flush();
      err.flush();
      return code;
    }
    case CommandLine::Kind::Widget: {
      QCoreApplication app(argc, argv);
      const QString dir = dataDirOr();
      return runWidgetCli(dir, cmd.widgetUri, [&] { return runWidgetCommand(cmd.widgetUri, dir, err); });
    }
    case CommandLine::Kind::QuickAdd: {
      QApplication app(argc, argv);
      installAppFonts();
      const QString dir = dataDirOr();
      return runQuickAddCli(dir, [&app, dir](InstanceServer& card) { return runQuickAdd(app, dir, card); });
    }
    case CommandLine::Kind::Window:
      break;
  }
  return runWindow(argc, argv, dataDirOr(), cmd.links, timeZone);
}

}  // namespace qm
