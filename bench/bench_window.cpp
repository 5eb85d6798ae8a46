// The main window against a text floor, each started the same way in the same run:
// - cold start to the first painted frame, as separate processes on a private Xvfb display, with an
//   empty store and with 10,000 tasks, in Chinese and in English;
// - idle memory (RSS) three seconds after the first frame, 10,000 tasks, both languages;
// - a running phase with the timer tab shown and with the window hidden, 10,000 tasks: wake-ups and
//   processor time of every thread of the started process;
// - a running phase with the window hidden, in this process: repaints and event-loop wake-ups;
// - `quillmere --quick-add` with no instance running, start to the card painted, beside the bare window
//   at the card window's size.
// The floors link QtWidgets alone: bench/text_floor shows the texts of Quillmere's first screen in the
// same fonts in plain widgets (what any Qt program showing them pays), bench/bare_window an empty
// window (reported for the record).

#include "app/main_shell.h"
#include "features/timer/timer_entries.h"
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

// Fills a store (already created by a first start) with open tasks and sets its language.
void fillStore(const QString& dir, int tasks, const QString& language) {
  SQLite::Database db((dir + QStringLiteral("/") + QString::fromLatin1(AppDatabase::fileName)).toStdString(),
                      SQLite::OPEN_READWRITE);
  if (tasks > 0) insertOpenTasks(db, tasks);
  SQLite::Statement set(db, "INSERT OR REPLACE INTO settings (key, value) VALUES ('locale', ?)");
  set.bind(1, language.toStdString());
  set.exec();
}

// A data folder whose store a first start has created (and migrated), then filled with `tasks` open
// tasks, in `language` ("zh" or "en"). Kept for the whole run; `fresh` makes a new one (for runs
// that change the store).
QString preparedStore(int tasks, const QString& language = QStringLiteral("zh"), bool fresh = false);

// ---- Child processes ------------------------------------------------------------------------------

// Quillmere, the bare window (QApplication and one empty QWidget) or the text floor (the same window
// showing Quillmere's first-screen texts in plain widgets); the two floors link QtWidgets alone.
enum class Child { Quillmere, Bare, Text };

struct ChildResult {
  double seconds = 0;  // start to the probe's line
  QString line;
};

QProcessEnvironment childEnvironment(const QByteArray& probe) {
  static QTemporaryDir home;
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
  return env;
}

// `extra`: Quillmere: arguments before --data-dir; the bare window: its size; the text floor: its
// language.
void startChild(QProcess& child, Child kind, const QByteArray& probe, const QString& dataDir,
                const QStringList& extra) {
  child.setProcessEnvironment(childEnvironment(probe));
  child.setProcessChannelMode(QProcess::SeparateChannels);
  const QString dir = QCoreApplication::applicationDirPath();
  switch (kind) {
    case Child::Quillmere:
      child.start(dir + QStringLiteral("/../quillmere"), extra + QStringList{QStringLiteral("--data-dir"), dataDir});
      break;
    case Child::Bare:
      child.start(dir + QStringLiteral("/bare_window"), QStringList{QString::fromLatin1(probe)} + extra);
      break;
    case Child::Text:
      child.start(dir + QStringLiteral("/text_floor"), QStringList{QString::fromLatin1(probe)} + extra);
      break;
  }
}

// Reads up to the child's first line.
bool readLine(QProcess& child, QString& line) {
  QByteArray out;
  while (!out.contains('\n')) {
    if (!child.waitForReadyRead(20000)) return false;
    out += child.readAllStandardOutput();
  }
  line = QString::fromLatin1(out.left(out.indexOf('\n'))).trimmed();
  return true;
}

std::optional<ChildResult> runChild(Child kind, const QByteArray& probe, const QString& dataDir,
                                    const QStringList& extra = {}) {
  QProcess child;
  QElapsedTimer timer;
  timer.start();
  startChild(child, kind, probe, dataDir, extra);
  if (!child.waitForStarted(5000)) return std::nullopt;
  ChildResult result;
  if (!readLine(child, result.line)) return std::nullopt;
  result.seconds = timer.nsecsElapsed() / 1e9;
  if (!child.waitForFinished(10000)) {
    child.kill();
    child.waitForFinished(3000);
  }
  return result;
}

QString preparedStore(int tasks, const QString& language, bool fresh) {
  static std::map<std::pair<int, QString>, QTemporaryDir*> dirs;
  static std::vector<std::unique_ptr<QTemporaryDir>> freshDirs;
  QTemporaryDir* dir = nullptr;
  if (fresh) {
    freshDirs.push_back(std::make_unique<QTemporaryDir>());
    dir = freshDirs.back().get();
  } else {
    auto& kept = dirs[{tasks, language}];
    if (kept) return kept->path();
    dir = kept = new QTemporaryDir;
  }
  runChild(Child::Quillmere, "first-frame", dir->path());
  fillStore(dir->path(), tasks, language);
  return dir->path();
}

std::map<std::string, double> gRss;

// Paired starts: each Quillmere start is followed by a floor start, so both meet the same state of
// the machine; the ratio reported is the median of the pairs' ratios.
std::map<std::string, std::vector<double>> gPairRatios;

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return (v[(v.size() - 1) / 2] + v[v.size() / 2]) / 2;
}

// The previous child's exit (unmapping some 70 libraries) is still being cleaned up by the kernel for
// a while after it is reaped; on a 2-core machine that slows the next start by tens of ms.
std::optional<ChildResult> runAfterPause(Child kind, const QByteArray& probe, const QString& dir,
                                         const QStringList& extra) {
  QThread::msleep(300);
  return runChild(kind, probe, dir, extra);
}

const char* languageName(int language) {
  return language == 1 ? "en" : "zh";
}

// Cold starts of the main window, each round three starts in a row: Quillmere, the text floor in the
// same language, the bare window. Args: tasks, language (0 Chinese, 1 English).
void BM_ColdStart(benchmark::State& state) {
  if (xvfb().display().isEmpty()) {
    state.SkipWithError("Xvfb could not be started");
    return;
  }
  const int tasks = int(state.range(0));
  const QString language = QString::fromLatin1(languageName(int(state.range(1))));
  const QString dir = preparedStore(tasks, language);
  const std::string what = "cold start to first frame, " + std::to_string(tasks) + " tasks, " + languageName(int(state.range(1)));
  std::vector<double> ms, textMs, bareMs;
  for (auto _ : state) {
    const auto r = runAfterPause(Child::Quillmere, "first-frame", dir, {});
    const auto text = runAfterPause(Child::Text, "first-frame", dir, {language});
    const auto bare = runAfterPause(Child::Bare, "first-frame", dir, {});
    if (!r || r->line != QLatin1String("first-frame") || !text || !bare) {
      state.SkipWithError("a child drew no first frame");
      return;
    }
    state.SetIterationTime(r->seconds);
    ms.push_back(r->seconds * 1e3);
    textMs.push_back(text->seconds * 1e3);
    bareMs.push_back(bare->seconds * 1e3);
    gPairRatios[what + " (against the text floor)"].push_back(r->seconds / text->seconds);
    gPairRatios[what + " (the text floor against the bare window)"].push_back(text->seconds / bare->seconds);
  }
  // The median resists the odd start slowed by other work on the machine.
  state.counters["median_ms"] = median(ms);
  state.counters["text_floor_ms"] = median(textMs);
  state.counters["bare_ms"] = median(bareMs);
}
BENCHMARK(BM_ColdStart)
    ->Name("cold start to first frame")
    ->ArgNames({"tasks", "en"})
    ->Args({0, 0})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->UseManualTime()
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond);

// The card runs on its own registry (no instance holds the folder); the probe closes it unsaved, so the
// store stays as prepared. The floor is the bare window at the card window's size.
void BM_QuickAddColdStart(benchmark::State& state) {
  if (xvfb().display().isEmpty()) {
    state.SkipWithError("Xvfb could not be started");
    return;
  }
  const int tasks = int(state.range(0));
  const QString dir = preparedStore(tasks);
  std::vector<double> ms;
  for (auto _ : state) {
    const auto r = runAfterPause(Child::Quillmere, "first-frame", dir, {QStringLiteral("--quick-add")});
    const auto bare = runAfterPause(Child::Bare, "first-frame", dir, {QStringLiteral("440x240")});
    if (!r || r->line != QLatin1String("first-frame") || !bare) {
      state.SkipWithError("a child drew no first frame");
      return;
    }
    state.SetIterationTime(r->seconds);
    ms.push_back(r->seconds * 1e3);
    gPairRatios["quick-add cold start to card painted, " + std::to_string(tasks) + " tasks (against the bare window)"]
        .push_back(r->seconds / bare->seconds);
  }
  state.counters["median_ms"] = median(ms);
}
BENCHMARK(BM_QuickAddColdStart)
    ->Name("quick-add cold start to card painted")
    ->Arg(0)
    ->Arg(10000)
    ->UseManualTime()
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond);

// Idle RSS three seconds after the first frame, 10,000 tasks, beside both floors. Arg: language.
void BM_IdleRss(benchmark::State& state) {
  if (xvfb().display().isEmpty()) {
    state.SkipWithError("Xvfb could not be started");
    return;
  }
  const QString language = QString::fromLatin1(languageName(int(state.range(0))));
  const QString dir = preparedStore(10000, language);
  std::vector<double> kb[3];
  for (auto _ : state) {
    int i = 0;
    for (const Child kind : {Child::Quillmere, Child::Text, Child::Bare}) {
      const auto r = runAfterPause(kind, "idle-rss", dir, kind == Child::Text ? QStringList{language} : QStringList{});
      if (!r || !r->line.startsWith(QLatin1String("rss "))) {
        state.SkipWithError("no RSS reported");
        return;
      }
      kb[i++].push_back(r->line.mid(4).toDouble());
      if (kind == Child::Quillmere) state.SetIterationTime(r->seconds);
    }
  }
  const std::string lang = languageName(int(state.range(0)));
  gRss["quillmere " + lang] = median(kb[0]);
  gRss["text floor " + lang] = median(kb[1]);
  gRss["bare window"] = median(kb[2]);
  state.counters["rss_kB"] = median(kb[0]);
  state.counters["text_floor_kB"] = median(kb[1]);
}
BENCHMARK(BM_IdleRss)
    ->Name("idle RSS, 10000 tasks")
    ->ArgName("en")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// ---- A running phase, in a started Quillmere ---------------------------------------------------------

// What every thread of a process has done so far: context switches (a voluntary one is a sleep, so
// each is one wake-up) and processor time.
struct ThreadCounts {
  QString name;
  qint64 voluntary = 0;
  qint64 involuntary = 0;
  qint64 cpuNs = 0;
};

std::map<QString, ThreadCounts> threadCounts(qint64 pid) {
  std::map<QString, ThreadCounts> out;
  const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
  for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    ThreadCounts c;
    QFile status(tasks.filePath(tid + QStringLiteral("/status")));
    if (!status.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray& line : status.readAll().split('\n')) {
      const QByteArray value = line.mid(line.indexOf(':') + 1).trimmed();
      if (line.startsWith("Name:")) c.name = QString::fromUtf8(value);
      if (line.startsWith("voluntary_ctxt_switches:")) c.voluntary = value.toLongLong();
      if (line.startsWith("nonvoluntary_ctxt_switches:")) c.involuntary = value.toLongLong();
    }
    QFile sched(tasks.filePath(tid + QStringLiteral("/schedstat")));
    if (sched.open(QIODevice::ReadOnly)) c.cpuNs = sched.readAll().split(' ').value(0).toLongLong();
    out[tid] = c;
  }
  return out;
}

struct RunningFigures {
  double wakeupsPerSecond = 0;
  double cpuPercent = 0;
  QString perThread;
};
std::map<std::string, RunningFigures> gRunning;

constexpr int kRunningSeconds = 10;

// Starts Quillmere with a probe that starts a work phase and shows the timer tab (or hides the
// window), waits for its "ready" line, then counts every thread's wake-ups and processor time over
// kRunningSeconds.
void BM_RunningPhase(benchmark::State& state, const char* probe) {
  if (xvfb().display().isEmpty()) {
    state.SkipWithError("Xvfb could not be started");
    return;
  }
  RunningFigures f;
  for (auto _ : state) {
    // The phase is stored: a store of its own, so no other start restores it.
    const QString dir = preparedStore(10000, QStringLiteral("zh"), true);
    QProcess child;
    startChild(child, Child::Quillmere, probe, dir, {});
    QString line;
    if (!child.waitForStarted(5000) || !readLine(child, line) || line != QLatin1String("ready")) {
      state.SkipWithError("the child did not get ready");
      return;
    }
    const qint64 pid = child.processId();
    const auto before = threadCounts(pid);
    QElapsedTimer t;
    t.start();
    QThread::sleep(kRunningSeconds);
    const auto after = threadCounts(pid);
    const double s = t.nsecsElapsed() / 1e9;
    qint64 wakeups = 0, cpu = 0;
    for (const auto& [tid, a] : after) {
      const auto b = before.find(tid);
      const ThreadCounts from = b == before.end() ? ThreadCounts{} : b->second;
      const qint64 w = a.voluntary - from.voluntary;
      wakeups += w;
      cpu += a.cpuNs - from.cpuNs;
      if (w > 0) f.perThread += QStringLiteral(" %1 %2/s;").arg(a.name).arg(w / s, 0, 'f', 1);
    }
    f.wakeupsPerSecond = wakeups / s;
    f.cpuPercent = cpu / 1e9 / s * 100;
    state.SetIterationTime(s);
    child.terminate();
    if (!child.waitForFinished(5000)) {
      child.kill();
      child.waitForFinished(3000);
    }
  }
  state.counters["wakeups_per_s"] = f.wakeupsPerSecond;
  state.counters["cpu_percent"] = f.cpuPercent;
  gRunning[probe] = f;
}
BENCHMARK_CAPTURE(BM_RunningPhase, timer tab, "timer-tab")
    ->Name("running phase, 10000 tasks, timer tab shown")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RunningPhase, hidden, "timer-hidden")
    ->Name("running phase, 10000 tasks, window hidden")
    ->UseManualTime()
    ->Iterations(1)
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
  installTimerEntries(registry);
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
    std::printf("\n%s: median ratio of %zu paired starts %.2fx", what.c_str(), ratios.size(), median(ratios));
  }
  if (!gPairRatios.empty()) std::printf("\n");
  for (const char* lang : {"zh", "en"}) {
    const std::string q = std::string("quillmere ") + lang, t = std::string("text floor ") + lang;
    if (gRss.count(q) && gRss.count(t)) {
      std::printf("\nidle RSS, 10000 tasks, %s: quillmere %.0f kB, text floor %.0f kB, ratio %.2fx; bare window %.0f kB\n",
                  lang, gRss[q], gRss[t], gRss[q] / gRss[t], gRss["bare window"]);
    }
  }
  for (const auto& [probe, f] : gRunning) {
    std::printf("\nrunning phase, %s (%d s): %.2f wake-ups/s in all threads, %.3f %% CPU;%s\n", probe.c_str(),
                kRunningSeconds, f.wakeupsPerSecond, f.cpuPercent, qPrintable(f.perThread));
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
