// The history page over 100,000 tomatoes and 10,000 tasks spread over three years: switching to the
// "year" and "all" modes until the chart (or the totals) is painted, each beside one raw SQL query
// that does the same counting; and one repaint of the chart as the pointer moves to another bucket,
// beside the repaint of an empty widget of the same size.

#include "base/clock.h"
#include "features/timer/timer_entries.h"
#include "core/registry.h"
#include "core/theme/app_theme.h"
#include "core/theme/system_color_scheme.h"
#include "features/history/history_screen.h"
#include "features/history/line_chart_view.h"
#include "support/bench_support.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>

namespace qm::bench {
namespace {

constexpr int kTasks = 10'000;
constexpr int kSessions = 100'000;

// Now: 2026-06-18 10:00 local; the data runs from 2023-06-19 on.
QDateTime now() {
  // Fixed rather than taken from the wall clock, so the seeded range and every mode's buckets come
  // out the same on each run; the FakeClock in Env starts from it and BM_YearFloor's upper bound
  // ends on the same day.
  return QDateTime(QDate(2026, 6, 18), QTime(10, 0));
}

// Writes straight into the store file through a raw connection, inside one transaction so the
// 100,000-plus inserts commit once; if anything throws, the Transaction's destructor rolls the
// whole seed back. Each statement is prepared once and reset after every exec so it can be bound
// again.
void seed(SQLite::Database& c) {
  SQLite::Transaction tx(c);
  const qint64 start = QDateTime(QDate(2023, 6, 19), QTime(0, 0)).toSecsSinceEpoch();
  const qint64 span = now().toSecsSinceEpoch() - start;
  SQLite::Statement task(c,
                         "INSERT INTO tasks (id, title, tags, parent_id, is_completed, completed_at, created_at, "
                         "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
  // Tags rotate with period five, and the null slot leaves a task untagged. Every tenth task (i %
  // 10 == 9) always lands on that slot and becomes a subtask of the task before it: t9 has no tags
  // and parent t8, whose tags are "study".
  static const char* const tags[] = {"work", "home", "health,sport", "study", nullptr};
  for (int i = 0; i < kTasks; ++i) {
    task.bind(1, "t" + std::to_string(i));
    task.bind(2, "Task number " + std::to_string(i));
    if (const char* tag = tags[i % 5]; tag && i % 10 != 9) task.bind(3, tag);
    else task.bind(3);
    if (i % 10 == 9) task.bind(4, "t" + std::to_string(i - 1));
    else task.bind(4);
    const bool done = i % 5 == 0;
    // Creation times spread evenly over the span; multiplying before dividing keeps the fraction,
    // so task 5,000 sits halfway between start and now.
    const qint64 at = start + span * i / kTasks;
    task.bind(5, done ? 1 : 0);
    // Every fifth task is completed, one hour after it was created.
    if (done) task.bind(6, static_cast<int64_t>(at + 3600));
    else task.bind(6);
    task.bind(7, static_cast<int64_t>(at));
    task.bind(8, static_cast<int64_t>(at));
    task.exec();
    task.reset();
  }
  SQLite::Statement session(c,
                            "INSERT INTO pomodoro_sessions (id, task_id, type, started_at, ended_at, "
                            "duration_minutes, status, created_at, updated_at) VALUES (?, ?, 'work', ?, ?, 25, "
                            "'completed', ?, ?)");
  SQLite::Statement attribution(c,
                                "INSERT INTO session_attributions (session_id, task_id, created_at, updated_at) "
                                "VALUES (?, ?, ?, ?)");
  for (int i = 0; i < kSessions; ++i) {
    const std::string id = "s" + std::to_string(i);
    // Seven and 10,000 share no factor, so i * 7 % kTasks reaches each task exactly ten times over
    // the 100,000 sessions.
    const std::string taskId = "t" + std::to_string((i * 7) % kTasks);
    const int64_t at = start + span * static_cast<int64_t>(i) / kSessions;
    session.bind(1, id);
    session.bind(2, taskId);
    session.bind(3, at);
    // Each session ends 1500 s (25 minutes) after it starts, matching duration_minutes, and its
    // created and updated times are set to that end.
    session.bind(4, at + 1500);
    session.bind(5, at + 1500);
    session.bind(6, at + 1500);
    session.exec();
    session.reset();
    attribution.bind(1, id);
    attribution.bind(2, taskId);
    attribution.bind(3, at + 1500);
    attribution.bind(4, at + 1500);
    attribution.exec();
    attribution.reset();
    // Every tenth tomato counts for a second task.
    if (i % 10 == 0) {
      attribution.bind(1, id);
      attribution.bind(2, "t" + std::to_string((i * 7 + 1) % kTasks));
      attribution.bind(3, at + 1500);
      attribution.bind(4, at + 1500);
      attribution.exec();
      attribution.reset();
    }
  }
  tx.commit();
}

struct Env {
  QTemporaryDir dir;
  // The screen and registry see this fixed time as now.
  FakeClock clock{now()};
  std::unique_ptr<Registry> registry;
  std::unique_ptr<ThemeController> theme;
  std::unique_ptr<QWidget> window;
  history::HistoryScreen* screen = nullptr;
  std::unique_ptr<SQLite::Database> raw;

  Env() {
    RegistryConfig config;
    config.dataDir = dir.path();
    config.clock = &clock;
    registry = std::make_unique<Registry>(config);
    installTimerEntries(*registry);
    runSync(registry->settingsProvider().loaded());
    // Opened on the file name the registry writes to, with a 5000 ms busy timeout so the raw
    // writes wait out any lock the registry holds. The inserts in seed need the tables to exist
    // already, so seeding runs only after the registry is built and its settings have loaded.
    raw = std::make_unique<SQLite::Database>(dir.filePath(QStringLiteral("quillmere_db.sqlite")).toStdString(),
                                             SQLite::OPEN_READWRITE, 5000);
    seed(*raw);
    theme = std::make_unique<ThemeController>();
    theme->setMode(QStringLiteral("light"), false);
    window = std::make_unique<QWidget>();
    window->resize(420, 860);
    // A bare child rather than a layout item, so its size is set by hand to fill the window.
    screen = new history::HistoryScreen(*registry, *theme, window.get());
    screen->resize(window->size());
    window->show();
    waitLoaded();
  }

  // Blocks in the event loop for at most 5 ms at a time instead of spinning, and has no time
  // limit: it returns only once the screen stops loading.
  void waitLoaded() {
    while (screen->isLoading()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
  }
};

// Built on first use, so the QApplication in main already exists, and never destroyed, so nothing
// in it is torn down after the application is gone.
Env& env() {
  static Env* e = new Env;
  return *e;
}

void switchTo(benchmark::State& state, history::RangeMode mode) {
  Env& e = env();
  for (auto _ : state) {
    // The untimed reset to Day, with a synchronous repaint, makes every timed switch start from
    // the same painted state, so the measured time covers both the load and the paint of the new
    // mode.
    state.PauseTiming();
    e.screen->setMode(history::RangeMode::Day);
    e.waitLoaded();
    e.screen->repaint();
    state.ResumeTiming();
    e.screen->setMode(mode);
    e.waitLoaded();
    // Painted: the whole page, chart included, drawn once.
    e.screen->repaint();
  }
}

void BM_Year(benchmark::State& state) {
  switchTo(state, history::RangeMode::Year);
}
void BM_All(benchmark::State& state) {
  switchTo(state, history::RangeMode::All);
}

// The same counting by one query: tomatoes per year since 2000.
void BM_YearFloor(benchmark::State& state) {
  // Counts grouped by local calendar year. The seeded span touches four years, so the loop steps
  // over four rows.
  SQLite::Database& c = *env().raw;
  const int64_t from = QDateTime(QDate(2000, 1, 1), QTime(0, 0)).toSecsSinceEpoch();
  const int64_t to = QDateTime(QDate(2026, 6, 18), QTime(23, 59, 59)).toSecsSinceEpoch();
  for (auto _ : state) {
    // Prepared inside the loop, so compiling the SQL is part of each timed iteration.
    SQLite::Statement q(c,
                        "SELECT strftime('%Y', started_at, 'unixepoch', 'localtime'), COUNT(*) FROM pomodoro_sessions "
                        "WHERE type = 'work' AND status = 'completed' AND deleted_at IS NULL AND user_id IS NULL "
                        "AND started_at >= ? AND started_at <= ? GROUP BY 1");
    q.bind(1, from);
    q.bind(2, to);
    int rows = 0;
    while (q.executeStep()) ++rows;
    benchmark::DoNotOptimize(rows);
  }
}

// All time by one query: tomatoes per tag (a subtask's under its parent's tags), the totals beside.
void BM_AllFloor(benchmark::State& state) {
  SQLite::Database& c = *env().raw;
  for (auto _ : state) {
    // One row per distinct tag string: "health,sport" stays a single group and is not split. A
    // session with two attributions is counted under both tasks, so every tenth one counts twice.
    // The two scalar subqueries repeat the overall totals on every row.
    SQLite::Statement q(c,
                        "SELECT COALESCE(p.tags, t.tags), COUNT(*), "
                        "(SELECT COUNT(*) FROM pomodoro_sessions WHERE type = 'work' AND status = 'completed' AND "
                        "deleted_at IS NULL AND user_id IS NULL), "
                        "(SELECT COUNT(*) FROM tasks WHERE is_completed = 1 AND deleted_at IS NULL AND user_id IS NULL) "
                        "FROM pomodoro_sessions s JOIN session_attributions a ON a.session_id = s.id AND "
                        "a.deleted_at IS NULL JOIN tasks t ON t.id = a.task_id LEFT JOIN tasks p ON p.id = t.parent_id "
                        "WHERE s.type = 'work' AND s.status = 'completed' AND s.deleted_at IS NULL AND s.user_id IS NULL "
                        "GROUP BY 1");
    int rows = 0;
    while (q.executeStep()) ++rows;
    benchmark::DoNotOptimize(rows);
  }
}

// The chart of the year mode, the pointer moving between buckets: one repaint each time.
void BM_Hover(benchmark::State& state) {
  Env& e = env();
  // Week mode is loaded and waited for once, before timing, so the chart already holds its
  // buckets.
  e.screen->setMode(history::RangeMode::Week);
  e.waitLoaded();
  history::LineChartView* chart = e.screen->chart();
  // The geometry is read once. xOf(i % g.count) cycles through the buckets: with seven buckets,
  // iteration 9 points at bucket 2. The vertical position is the middle of the plot area.
  const history::ChartGeometry g = chart->geometry();
  int i = 0;
  for (auto _ : state) {
    const QPointF at(g.xOf(i % g.count), g.plot.center().y());
    // sendEvent delivers the move synchronously and repaint() paints at once, so the hover
    // handling and one full chart paint both fall inside the iteration.
    QMouseEvent move(QEvent::MouseMove, at, chart->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(chart, &move);
    chart->repaint();
    ++i;
  }
}

void BM_HoverFloor(benchmark::State& state) {
  Env& e = env();
  QWidget blank(e.window.get());
  // Only the background is filled, over the plot rectangle's size: the cost of painting an empty
  // widget of that size.
  blank.setGeometry(e.screen->chart()->geometry().plot.toRect());
  blank.setAutoFillBackground(true);
  blank.show();
  for (auto _ : state) blank.repaint();
}

BENCHMARK(BM_Year)->Name("history to year, painted/quillmere")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_YearFloor)->Name("history to year, painted/floor")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_All)->Name("history to all, painted/quillmere")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllFloor)->Name("history to all, painted/floor")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hover)->Name("chart repaint on hover/quillmere")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HoverFloor)->Name("chart repaint on hover/floor")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qm::bench

int main(int argc, char** argv) {
  // The offscreen platform lets the widgets be built and painted without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return qm::bench::runWithRatios(argc, argv);
}
