// The main window beside a bare Qt Widgets window, each started the same way in the same run:
// - cold start to the first painted frame, as separate processes on a private Xvfb display;
// - idle memory (RSS) two seconds after the first frame, Quillmere over a store of 10,000 tasks;
// - a running phase with the window hidden: repaints and event-loop wake-ups per second.
// - `quillmere --quick-add` with no instance running, start to the card painted, beside the bare window
//   at the card window's size.
// The bare window is bench/bare_window: a program linked against QtWidgets alone, so its start is what
// any Qt Widgets window pays and nothing of Quillmere's libraries.

#include "app/main_shell.h"
#include "app/quillmere_app.h"
#include "core/registry.h"
#include "core/theme/app_theme.h"
#include "core/theme/system_color_scheme.h"
#include "data/local/app_database.h"
#include "features/timer/timer_engine.h"
#include "support/bench_support.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <SQLiteCpp/Database.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace qm::bench {
namespace {

// ---- A private X server ---------------------------------------------------------------------------

class Xvfb {
 public:
  Xvfb() {
    for (int n = 90; n < 120 && display_.isEmpty(); ++n) {
      if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n))) continue;
      process_.start(QStringLiteral("Xvfb"),
                     {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"), QStringLiteral("0"),
                      QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
      if (!process_.waitForStarted(3000)) break;
      const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
      QElapsedTimer t;
      t.start();
      while (!QFile::exists(socket) && t.elapsed() < 5000 && process_.state() == QProcess::Running) {
        QThread::msleep(20);
      }
      if (QFile::exists(socket)) display_ = QStringLiteral(":%1").arg(n);
    }
  }
  ~Xvfb() {
    process_.terminate();
    process_.waitForFinished(3000);
  }
  const QString& display() const { return display_; }

 private:
  QProcess process_;
  QString display_;
};

std::unique_ptr<Xvfb> gXvfb;
Xvfb& xvfb() {
  if (!gXvfb) gXvfb = std::make_unique<Xvfb>();
  return *gXvfb;
}

// ---- A private session bus ------------------------------------------------------------------------

// A desktop session has a message bus; without one, every D-Bus client tries to start one (a fork and
// an exec of dbus-launch), which no user pays. Both windows run against this one; where dbus-daemon
// is missing they run without a bus.
class SessionBus {
 public:
  SessionBus() {
    process_.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!process_.waitForStarted(3000)) return;
    QByteArray out;
    while (!out.contains('\n') && process_.waitForReadyRead(3000)) out += process_.readAllStandardOutput();
    address_ = QString::fromUtf8(out.left(out.indexOf('\n'))).trimmed();
  }
  ~SessionBus() {
    process_.terminate();
    process_.waitForFinished(3000);
  }
  const QString& address() const { return address_; }

 private:
  QProcess process_;
  QString address_;
};

const QString& sessionBusAddress() {
  static SessionBus bus;
  return bus.address();
}

// ---- Stores ---------------------------------------------------------------------------------------

// Fills a store (already created by a first start) with open tasks.
void fillTasks(const QString& dir, int tasks) {
  SQLite::Database db((dir + QStringLiteral("/") + QString::fromLatin1(AppDatabase::fileName)).toStdString(),
                      SQLite::OPEN_READWRITE);
  insertOpenTasks(db, tasks);
}

// A data folder whose store a first start has created (and migrated), then filled with `tasks` open
// tasks. Kept for the whole run.
QString preparedStore(int tasks);

// ---- Child processes ------------------------------------------------------------------------------

struct ChildResult {
  double seconds = 0;  // start to the probe's line
  QString line;
};

// `extra`: more arguments (Quillmere: before --data-dir; the bare window: its size).
std::optional<ChildResult> runChild(bool quillmere, const QByteArray& probe, const QString& dataDir,
                                    const QStringList& extra = {}) {
  static QTemporaryDir home;
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), xvfb().display());
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  // Launch-at-login and link-handler files go to a private home, not the user's.
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
  env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
  env.insert(QStringLiteral("QUILLMERE_PROBE"), QString::fromLatin1(probe));
  if (sessionBusAddress().isEmpty()) {
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
  } else {
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionBusAddress());
  }
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::SeparateChannels);
  QElapsedTimer timer;
  timer.start();
  if (quillmere) {
    child.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../quillmere"),
                extra + QStringList{QStringLiteral("--data-dir"), dataDir});
  } else {
    child.start(QCoreApplication::applicationDirPath() + QStringLiteral("/bare_window"),
                QStringList{QString::fromLatin1(probe)} + extra);
  }
  if (!child.waitForStarted(5000)) return std::nullopt;
  ChildResult result;
  QByteArray out;
  while (!out.contains('\n')) {
    if (!child.waitForReadyRead(20000)) return std::nullopt;
    out += child.readAllStandardOutput();
  }
  result.seconds = timer.nsecsElapsed() / 1e9;
  result.line = QString::fromLatin1(out.left(out.indexOf('\n'))).trimmed();
  if (!child.waitForFinished(10000)) {
    child.kill();
    child.waitForFinished(3000);
  }
  return result;
}

QString preparedStore(int tasks) {
  static std::map<int, QTemporaryDir*> dirs;
  auto& dir = dirs[tasks];
  if (dir) return dir->path();
  dir = new QTemporaryDir;
  runChild(true, "first-frame", dir->path());
  if (tasks > 0) fillTasks(dir->path(), tasks);
  return dir->path();
}

std::map<std::string, double> gRss;

// Paired starts: each Quillmere start is followed by a bare-window start, so both meet the same
// state of the machine; the ratio reported is the median of the pairs' ratios.
std::map<std::string, std::vector<double>> gPairRatios;

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return (v[(v.size() - 1) / 2] + v[v.size() / 2]) / 2;
}

// Starts of one kind: Quillmere with `quillmereArgs` (each paired with a bare start right after it)
// or the bare window with `bareArgs`. `what` names the pairs' ratios in the summary.
void timeStarts(benchmark::State& state, bool quillmere, const QStringList& quillmereArgs, const QStringList& bareArgs,
                const std::string& what) {
  if (xvfb().display().isEmpty()) {
    state.SkipWithError("Xvfb could not be started");
    return;
  }
  const int tasks = int(state.range(0));
  const QString dir = preparedStore(tasks);
  std::vector<double> ms;
  for (auto _ : state) {
    // The previous child's exit (unmapping some 70 libraries) is still being cleaned up by the kernel for
    // a while after it is reaped; on a 2-core machine that slows the next start by tens of ms.
    QThread::msleep(300);
    const auto r = runChild(quillmere, "first-frame", dir, quillmere ? quillmereArgs : bareArgs);
    if (!r || r->line != QLatin1String("first-frame")) {
      state.SkipWithError("the child drew no first frame");
      return;
    }
    state.SetIterationTime(r->seconds);
    ms.push_back(r->seconds * 1e3);
    if (quillmere) {
      QThread::msleep(300);
      const auto bare = runChild(false, "first-frame", dir, bareArgs);
      if (bare && bare->seconds > 0) {
        gPairRatios[what + ", " + std::to_string(tasks) + " tasks"].push_back(r->seconds / bare->seconds);
      }
    }
  }
  // The median resists the odd start slowed by other work on the machine.
  state.counters["median_ms"] = median(ms);
}

void BM_ColdStart(benchmark::State& state, bool quillmere) {
  timeStarts(state, quillmere, {}, {}, "cold start to first frame");
}
BENCHMARK_CAPTURE(BM_ColdStart, quillmere, true)
    ->Name("cold start to first frame/quillmere")
    ->Arg(0)
    ->Arg(10000)
    ->UseManualTime()
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ColdStart, floor, false)
    ->Name("cold start to first frame/floor")
    ->Arg(0)
    ->Arg(10000)
    ->UseManualTime()
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);

// The card runs on its own registry (no instance holds the folder); the probe closes it unsaved, so the
// store stays as prepared. The bare window takes the card window's size.
void BM_QuickAddColdStart(benchmark::State& state, bool quillmere) {
  timeStarts(state, quillmere, {QStringLiteral("--quick-add")}, {QStringLiteral("440x240")},
             "quick-add cold start to card painted");
}
BENCHMARK_CAPTURE(BM_QuickAddColdStart, quillmere, true)
    ->Name("quick-add cold start to card painted/quillmere")
    ->Arg(0)
    ->Arg(10000)
    ->UseManualTime()
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_QuickAddColdStart, floor, false)
    ->Name("quick-add cold start to card painted/floor")
    ->Arg(0)
    ->Arg(10000)
    ->UseManualTime()
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);

void BM_IdleRss(benchmark::State& state, bool quillmere) {
  if (xvfb().display().isEmpty()) {
    state.SkipWithError("Xvfb could not be started");
    return;
  }
  const QString dir = preparedStore(10000);
  double kb = 0;
  for (auto _ : state) {
    const auto r = runChild(quillmere, "idle-rss", dir);
    if (!r || !r->line.startsWith(QLatin1String("rss "))) {
      state.SkipWithError("no RSS reported");
      return;
    }
    kb = r->line.mid(4).toDouble();
    state.SetIterationTime(r->seconds);
  }
  state.counters["rss_kB"] = kb;
  gRss[quillmere ? "quillmere" : "floor"] = kb;
}
BENCHMARK_CAPTURE(BM_IdleRss, quillmere, true)
    ->Name("idle RSS, 10000 tasks/quillmere")
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_IdleRss, floor, false)
    ->Name("idle RSS, 10000 tasks/floor")
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// ---- Hidden window (in this process) ----------------------------------------------------------------

class LightScheme final : public SystemColorScheme {
 public:
  std::optional<Brightness> preferred() override { return Brightness::Light; }
};

// Counts what the event loop does: wake-ups (returns from waiting), paints and timer events.
class LoopCounter final : public QObject {
 public:
  LoopCounter() {
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, this, [this] { ++wakeups; });
    qApp->installEventFilter(this);
  }
  ~LoopCounter() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    if (e->type() == QEvent::Timer) ++timers;
    return false;
  }
  int wakeups = 0;
  int paints = 0;
  int timers = 0;
};

struct LoopFigures {
  double wakeupsPerSecond = 0;
  double timersPerSecond = 0;
  int paints = 0;
};
std::map<std::string, LoopFigures> gLoop;

constexpr int kHiddenSeconds = 5;

void countFor(LoopFigures& f) {
  LoopCounter counter;
  QElapsedTimer t;
  t.start();
  QEventLoop loop;
  QTimer::singleShot(kHiddenSeconds * 1000, &loop, &QEventLoop::quit);
  loop.exec();
  const double s = t.elapsed() / 1000.0;
  // The quit timer itself woke the loop once.
  f.wakeupsPerSecond = (counter.wakeups - 1) / s;
  f.timersPerSecond = (counter.timers - 1) / s;
  f.paints = counter.paints;
}

void BM_HiddenRunning_Quillmere(benchmark::State& state) {
  QTemporaryDir dir;
  RegistryConfig config;
  config.dataDir = dir.path();
  Registry registry(config);
  runSync(registry.settingsProvider().loaded());
  ThemeController theme(std::make_unique<LightScheme>());
  QuillmereApp app(registry, ShellServices{}, &theme);
  app.showWindow();
  QElapsedTimer settle;
  settle.start();
  while (!app.shell()->hasFirstFrame() && settle.elapsed() < 5000) QCoreApplication::processEvents();
  runSync(registry.timerProvider().start());
  app.shell()->hide();
  QCoreApplication::processEvents();
  LoopFigures f;
  for (auto _ : state) countFor(f);
  state.counters["wakeups_per_s"] = f.wakeupsPerSecond;
  state.counters["paints"] = f.paints;
  gLoop["quillmere"] = f;
}
BENCHMARK(BM_HiddenRunning_Quillmere)
    ->Name("hidden window, running phase/quillmere")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_HiddenRunning_Floor(benchmark::State& state) {
  // The least a hidden timer needs: one widget and a 1-second timer.
  QWidget w;
  w.resize(360, 700);
  w.show();
  QCoreApplication::processEvents();
  w.hide();
  QTimer tick;
  int ticks = 0;
  QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
  tick.start(1000);
  LoopFigures f;
  for (auto _ : state) countFor(f);
  state.counters["wakeups_per_s"] = f.wakeupsPerSecond;
  state.counters["paints"] = f.paints;
  gLoop["floor"] = f;
}
BENCHMARK(BM_HiddenRunning_Floor)
    ->Name("hidden window, running phase/floor")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qm::bench

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("QuillmereBench"));
  const int code = qm::bench::runWithRatios(argc, argv);
  using namespace qm::bench;
  for (const auto& [what, ratios] : gPairRatios) {
    std::printf("\n%s: median ratio of %zu paired starts (each beside a bare window) %.2fx", what.c_str(),
                ratios.size(), median(ratios));
  }
  if (!gPairRatios.empty()) std::printf("\n");
  if (gRss.count("quillmere") && gRss.count("floor")) {
    std::printf("\nidle RSS, 10000 tasks: quillmere %.0f kB, bare window %.0f kB, ratio %.2fx\n", gRss["quillmere"],
                gRss["floor"], gRss["quillmere"] / gRss["floor"]);
  }
  if (gLoop.count("quillmere") && gLoop.count("floor")) {
    std::printf(
        "hidden window, running phase (%d s): quillmere %.2f wake-ups/s, %.2f timer events/s, %d paints; "
        "bare window with a 1 s timer %.2f wake-ups/s, %.2f timer events/s, %d paints\n",
        kHiddenSeconds, gLoop["quillmere"].wakeupsPerSecond, gLoop["quillmere"].timersPerSecond,
        gLoop["quillmere"].paints, gLoop["floor"].wakeupsPerSecond, gLoop["floor"].timersPerSecond,
        gLoop["floor"].paints);
  }
  gXvfb.reset();
  return code;
}
