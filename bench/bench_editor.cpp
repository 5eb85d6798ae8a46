// The task editor opened over the main window (offscreen platform, real store in a temporary folder):
// a task with 20 subtasks, 500 other tasks each with a tag of its own (the editor's tag suggestions
// come from the registry's task list). Timed from the call to showTaskEditSheet to
// - the first frame of the sheet: the overlay is painted, its panel still below the window edge;
// - the first frame that shows the editor: the first step of the slide-up, panel and fields painted.
// The second is the one the user sees; it includes waiting for the animation's first tick. Counters:
// the median of each, the opening call alone (build) and the event-loop pass that drew that frame. The floor
// is an empty bottom sheet of about the editor's height, opened the same way. The first (cold) open in
// the process is its own benchmark, run first.

#include "app/main_shell.h"
#include "features/timer/timer_entries.h"
#include "app/quillmere_app.h"
#include "core/registry.h"
#include "core/theme/app_theme.h"
#include "core/theme/system_color_scheme.h"
#include "core/widgets/bottom_sheet.h"
#include "data/repositories/task_repository.h"
#include "features/tasks/task_edit_sheet.h"
#include "support/bench_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <vector>

namespace qm::bench {
namespace {

constexpr int kTaggedTasks = 500;
constexpr int kSubtasks = 20;

class LightScheme final : public SystemColorScheme {
 public:
  std::optional<Brightness> preferred() override { return Brightness::Light; }
};

// The main window over a seeded store, its task list loaded.
struct Harness {
  QTemporaryDir dir;
  std::unique_ptr<Registry> registry;
  std::unique_ptr<ThemeController> theme;
  std::unique_ptr<QuillmereApp> app;
  Task parent;
  int editorHeight = 480;

  Harness() {
    RegistryConfig c;
    c.dataDir = dir.path();
    registry = std::make_unique<Registry>(c);
    installTimerEntries(*registry);
    runSync(registry->settingsProvider().loaded());
    // Seeded before anything watches the list, so each write is one statement.
    TaskRepository& repo = registry->taskRepoProvider();
    for (int i = 0; i < kTaggedTasks; ++i) {
      runSync(repo.create(QStringLiteral("#tag%1x Task %1").arg(i, 3, 10, QLatin1Char('0'))));
    }
    parent = runSync(repo.create(QStringLiteral("#work Plan the quarter")));
    for (int k = 0; k < kSubtasks; ++k) {
      NewTaskOptions o;
      o.parentId = parent.id;
      runSync(repo.create(QStringLiteral("Step %1").arg(k + 1), o));
    }
    theme = std::make_unique<ThemeController>(std::make_unique<LightScheme>());
    app = std::make_unique<QuillmereApp>(*registry, ShellServices{}, theme.get());
    app->showWindow();
    QElapsedTimer settle;
    settle.start();
    while ((!app->shell()->hasFirstFrame() || registry->knownTagsProvider().size() < kTaggedTasks) &&
           settle.elapsed() < 10000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  QWidget* window() const { return app->shell(); }
};

Harness& harness() {
  static Harness* h = new Harness;
  return *h;
}

// Notes the first paint of the sheet and of its panel.
class FirstPaints final : public QObject {
 public:
  FirstPaints() { qApp->installEventFilter(this); }
  ~FirstPaints() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      if (qobject_cast<BottomSheet*>(watched)) sheet = true;
      if (watched->objectName() == QLatin1String("bottomSheetPanel")) panel = true;
    }
    return false;
  }
  bool sheet = false;
  bool panel = false;
};

struct Samples {
  std::vector<double> panel;  // ms
  std::vector<double> sheet;  // ms
  std::vector<double> build;  // the opening call itself: the editor built, the sheet shown and laid out
  std::vector<double> frame;  // the pass of the event loop that drew the first frame showing the panel
  int contentHeight = 0;
  static double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  }
};

// Opens one sheet with `open`, times its first frames, then closes it and waits until it is gone.
template <typename Open>
bool timeOneOpen(Harness& h, Open open, Samples& out, double* seconds) {
  FirstPaints paints;
  QElapsedTimer t;
  t.start();
  QCoro::Task<> shown = open();
  out.build.push_back(t.nsecsElapsed() / 1e6);
  double sheetMs = -1;
  double passStart = 0;
  while (!paints.panel && t.elapsed() < 5000) {
    passStart = t.nsecsElapsed() / 1e6;
    QCoreApplication::processEvents();
    // After the event that painted: the frame has been drawn and flushed.
    if (paints.sheet && sheetMs < 0) sheetMs = t.nsecsElapsed() / 1e6;
  }
  if (!paints.panel) return false;
  const double panelMs = t.nsecsElapsed() / 1e6;
  out.panel.push_back(panelMs);
  out.frame.push_back(panelMs - passStart);
  out.sheet.push_back(sheetMs < 0 ? panelMs : sheetMs);
  *seconds = panelMs / 1e3;
  for (BottomSheet* s : h.window()->findChildren<BottomSheet*>()) {
    out.contentHeight = s->content()->height();
    s->dismiss();
  }
  QElapsedTimer gone;
  gone.start();
  while ((!shown.isReady() || !h.window()->findChildren<BottomSheet*>().isEmpty()) && gone.elapsed() < 5000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  return true;
}

void report(benchmark::State& state, const Samples& s) {
  state.counters["median_ms"] = Samples::median(s.panel);
  state.counters["sheet_median_ms"] = Samples::median(s.sheet);
  state.counters["build_median_ms"] = Samples::median(s.build);
  state.counters["frame_median_ms"] = Samples::median(s.frame);
  if (!s.panel.empty()) {
    state.counters["min_ms"] = *std::min_element(s.panel.begin(), s.panel.end());
    state.counters["max_ms"] = *std::max_element(s.panel.begin(), s.panel.end());
  }
}

void BM_OpenEditor(benchmark::State& state) {
  Harness& h = harness();
  Samples samples;
  for (auto _ : state) {
    double seconds = 0;
    const bool ok = timeOneOpen(
        h, [&h] { return showTaskEditSheet(h.window(), *h.registry, h.parent); }, samples, &seconds);
    if (!ok) {
      state.SkipWithError("the editor was not painted");
      return;
    }
    state.SetIterationTime(seconds);
  }
  report(state, samples);
  // The floor's content takes the editor's height.
  if (samples.contentHeight > 0) h.editorHeight = samples.contentHeight;
  state.counters["height_px"] = samples.contentHeight;
}

// An empty sheet: the overlay, the slide-up and the repaint of the window under it, without the
// editor's widgets.
QCoro::Task<> showEmptySheet(QWidget* window, int height) {
  auto* content = new QWidget;
  content->setFixedHeight(height);
  co_await BottomSheet::show(window, content, {});
}

void BM_OpenEmptySheet(benchmark::State& state) {
  Harness& h = harness();
  Samples samples;
  for (auto _ : state) {
    double seconds = 0;
    const bool ok = timeOneOpen(
        h, [&h] { return showEmptySheet(h.window(), h.editorHeight); }, samples, &seconds);
    if (!ok) {
      state.SkipWithError("the sheet was not painted");
      return;
    }
    state.SetIterationTime(seconds);
  }
  report(state, samples);
  state.counters["height_px"] = samples.contentHeight;
}

// Registered in the order they run: the cold open must be the process's first.
BENCHMARK(BM_OpenEditor)
    ->Name("editor open to first frame, cold/quillmere")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenEditor)
    ->Name("editor open to first frame/quillmere")
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenEmptySheet)
    ->Name("editor open to first frame/floor")
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qm::bench

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("QuillmereBench"));
  return qm::bench::runWithRatios(argc, argv);
}
