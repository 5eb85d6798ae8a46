// The task list with 10,000 open tasks (1,000 of them with 3 subtasks): the time from a task-stream
// update (one task completed) to the list repainted, and the time to paint one scrolled frame, each
// beside the same work on an empty list; the memory the open list adds; and the suggestions of the
// add bar per keystroke with 500 known tags, beside a plain line edit.

#include "base/clock.h"
#include "features/timer/timer_entries.h"
#include "core/registry.h"
#include "core/theme/app_theme.h"
#include "core/theme/system_color_scheme.h"
#include "core/widgets/snack_bar.h"
#include "features/tasks/tag_autocomplete_field.h"
#include "features/tasks/task_list_model.h"
#include "features/tasks/task_list_screen.h"
#include "features/tasks/task_list_view.h"
#include "support/bench_support.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <malloc.h>

#include <algorithm>

#include <memory>

namespace qm::bench {
namespace {

constexpr int kTopLevel = 10'000;
constexpr int kWithSubtasks = 1'000;

QList<Task> makeTasks() {
  QList<Task> out;
  const QDateTime base(QDate(2025, 6, 18), QTime(9, 0));
  for (int i = 0; i < kTopLevel; ++i) {
    Task t;
    t.id = QStringLiteral("task-%1").arg(i);
    t.title = QStringLiteral("Task number %1 with a title of ordinary length").arg(i);
    t.sortOrder = i * 1000;
    t.createdAt = t.updatedAt = base;
    if (i % 3 == 0) t.tags = QStringLiteral("work,q3");
    if (i % 4 == 0) t.deadline = base.addDays(i % 9 - 2);
    if (i % 7 == 0) t.reminderAt = base.addSecs(3600);
    if (i % 5 == 0) t.estimatedPomodoros = 4;
    t.isPinned = i < 20;
    out << t;
  }
  for (int i = 0; i < kWithSubtasks; ++i) {
    for (int k = 0; k < 3; ++k) {
      Task s;
      s.id = QStringLiteral("sub-%1-%2").arg(i).arg(k);
      s.title = QStringLiteral("Subtask %1").arg(k);
      s.parentId = QStringLiteral("task-%1").arg(i * 10);
      s.sortOrder = k * 1000;
      s.isCompleted = k == 0;
      out << s;
    }
  }
  return out;
}

// Bytes the heap has handed out and not taken back (resident size would hide growth that reuses
// memory freed earlier).
double heapInUseMb() {
  return double(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

// One window with the screen over a registry whose task list is fed by hand (no store round trip).
struct Harness {
  QTemporaryDir dir;
  FakeClock clock{QDateTime(QDate(2025, 6, 18), QTime(10, 0))};
  std::unique_ptr<Registry> registry;
  std::unique_ptr<ThemeController> theme;
  std::unique_ptr<QWidget> window;
  TaskListScreen* screen = nullptr;

  Harness() {
    RegistryConfig c;
    c.dataDir = dir.path();
    c.clock = &clock;
    registry = std::make_unique<Registry>(c);
    installTimerEntries(*registry);
    runSync(registry->settingsProvider().loaded());
    // Let the store's first (empty) delivery arrive, so it never overwrites the fed lists.
    auto& list = registry->taskListProvider();
    while (!list.get().hasData()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    theme = std::make_unique<ThemeController>();
    theme->setMode(QStringLiteral("light"), false);
    window = std::make_unique<QWidget>();
    window->resize(360, 700);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* snacks = new SnackBarHost(window.get());
    screen = new TaskListScreen(*registry, *theme, *snacks, window.get());
    layout->addWidget(screen);
    window->show();
    settle();
  }
  void feed(const QList<Task>& tasks) { registry->taskListProvider().set(AsyncValue<QList<Task>>::data(tasks)); }
  void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  // Runs the posted layout and paints the list's viewport synchronously.
  void repaint() {
    QCoreApplication::processEvents();
    screen->view()->viewport()->repaint();
  }
};

Harness& harness() {
  static Harness* h = new Harness;
  return *h;
}

void BM_StreamUpdate(benchmark::State& state, bool full) {
  Harness& h = harness();
  QList<Task> a = full ? makeTasks() : QList<Task>{};
  QList<Task> b = a;
  if (full) b[500].isCompleted = true;  // one task completed: it leaves the list
  h.feed(a);
  h.repaint();
  bool flip = false;
  for (auto _ : state) {
    h.feed(flip ? a : b);
    h.repaint();
    flip = !flip;
  }
  state.counters["rows"] = h.screen->model()->rowCount();
}

void BM_ScrolledFrame(benchmark::State& state, bool full) {
  Harness& h = harness();
  h.feed(full ? makeTasks() : QList<Task>{});
  h.repaint();
  QScrollBar* bar = h.screen->view()->verticalScrollBar();
  bar->setValue(bar->maximum() / 2);
  h.repaint();
  int step = 40;
  for (auto _ : state) {
    bar->setValue(bar->value() + step);
    step = -step;
    h.screen->view()->viewport()->repaint();
  }
}

void BM_OpenListMemory(benchmark::State& state) {
  Harness& h = harness();
  h.feed({});
  h.repaint();
  // The tasks themselves belong to the registry's task list; what is measured is what showing them
  // adds (the grouping, the rows, the view's layout).
  const QList<Task> tasks = makeTasks();
  double grown = 0;
  for (auto _ : state) {
    const double before = heapInUseMb();
    h.feed(tasks);
    h.repaint();
    grown = std::max(grown, heapInUseMb() - before);
    state.PauseTiming();
    h.feed({});
    h.repaint();
    state.ResumeTiming();
  }
  state.counters["growth_MB"] = grown;
}

QStringList manyTags() {
  QStringList out;
  for (int i = 0; i < 500; ++i) out << QStringLiteral("tag%1x").arg(i, 3, 10, QLatin1Char('0'));
  return out;
}

template <typename Field>
void typeAndErase(benchmark::State& state, Field* field) {
  field->setFocus();
  field->setText(QStringLiteral("Plan #tag1"));
  bool erase = false;
  for (auto _ : state) {
    QTest::keyClick(field, erase ? Qt::Key_Backspace : Qt::Key_2);
    erase = !erase;
  }
}

void BM_Keystroke_Suggestions(benchmark::State& state) {
  QWidget window;
  window.resize(360, 700);
  auto* layout = new QVBoxLayout(&window);
  const QStringList tags = manyTags();
  auto* field = new TagAutocompleteField([tags] { return tags; }, &window);
  layout->addWidget(field);
  layout->addStretch();
  window.show();
  window.activateWindow();
  QCoreApplication::processEvents();
  typeAndErase(state, field);
  state.counters["shown"] = field->suggestions().size();
}

void BM_Keystroke_Floor(benchmark::State& state) {
  QWidget window;
  window.resize(360, 700);
  auto* layout = new QVBoxLayout(&window);
  auto* field = new QLineEdit(&window);
  layout->addWidget(field);
  layout->addStretch();
  window.show();
  window.activateWindow();
  QCoreApplication::processEvents();
  typeAndErase(state, field);
}

BENCHMARK_CAPTURE(BM_StreamUpdate, quillmere, true)
    ->Name("stream update to repainted list, 10,000 tasks/quillmere")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StreamUpdate, floor, false)
    ->Name("stream update to repainted list, 10,000 tasks/floor")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScrolledFrame, quillmere, true)
    ->Name("one scrolled frame/quillmere")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScrolledFrame, floor, false)->Name("one scrolled frame/floor")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenListMemory)->Name("open list of 10,000 tasks")->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Keystroke_Suggestions)->Name("add-bar keystroke, 500 known tags/quillmere")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Keystroke_Floor)->Name("add-bar keystroke, 500 known tags/floor")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qm::bench

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return qm::bench::runWithRatios(argc, argv);
}
