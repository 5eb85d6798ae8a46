// Screenshots of the task list and the attribution sheet in both languages and both themes, empty and
// full, with long titles, for people to look at (build/<dir>/screens). They assert only that the
// screens were drawn.

#include "app/attribution_list.h"
#include "app/attribution_sheet.h"
#include "core/widgets/bottom_sheet.h"
#include "features/tasks/schedule_sheet.h"
#include "features/tasks/tag_autocomplete_field.h"
#include "features/tasks/task_list_model.h"
#include "features/tasks/task_list_screen.h"
#include "features/tasks/task_list_view.h"
#include "features/timer/timer_engine.h"
#include "task_app_fixture.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace qm {
namespace {

using test::await;
using test::waitUntil;

// One parameter of the suite: the language code goes to setLanguage and the theme name to the
// theme's mode. Both also name each test instance and each screenshot file.
struct Variant {
  const char* language;
  const char* theme;
};

// Test logs name the variant instead of dumping its bytes.
void PrintTo(const Variant& v, std::ostream* out) {
  *out << v.language << "/" << v.theme;
}

class TaskScreens : public test::TaskAppFixture, public ::testing::WithParamInterface<Variant> {
 protected:
  // Sheets still open when a test ends are deleted and their events drained here. This runs before
  // the base fixture's destructor tears down the window and registry.
  ~TaskScreens() override {
    for (auto* sheet : window.findChildren<BottomSheet*>()) delete sheet;
    test::drainEvents();
  }

  // Adds ten tasks covering long English and Chinese titles, tags, a pinned task, a parent with
  // three subtasks of which one is done, a daily repeat, reminders and date-only deadlines.
  void seed() {
    // Builds a local date-time in June 2025 from day, hour and minute, for example at(18, 18, 0)
    // for the 18th at 18:00.
    auto at = [](int d, int h, int m) { return QDateTime(QDate(2025, 6, d), QTime(h, m)); };
    NewTaskOptions report;
    report.deadline = at(18, 18, 0);
    report.reminderAt = at(18, 17, 0);
    report.estimatedPomodoros = 4;
    const Task r =
        create("Write the quarterly report for the product team, with every chart and the appendix #work #q3", report);
    // One completed pomodoro is recorded against the four estimated ones.
    await(tasks().setCompletedPomodoros(r.id, 1));
    NewTaskOptions passport;
    passport.deadline = at(15, 0, 0);
    passport.deadlineIsDateOnly = true;
    const Task p = create("Renew passport", passport);
    await(tasks().togglePin(p.id, true));
    const Task move = create("搬家 #生活");
    NewTaskOptions sub;
    sub.parentId = move.id;
    const Task s1 = create("打包书籍和厨房用品，贴上标签，联系搬家公司确认时间", sub);
    create("Cancel the internet contract", sub);
    create("Forward the mail", sub);
    // The parent ends with one completed and two open subtasks.
    await(tasks().complete(s1.id));
    NewTaskOptions daily;
    daily.repeatType = QStringLiteral("daily");
    create("Morning run #health", daily);
    create("Buy milk #home");
    NewTaskOptions dentist;
    dentist.deadline = at(21, 9, 30);
    dentist.reminderAt = at(20, 9, 30);
    create("Dentist appointment", dentist);
    NewTaskOptions reading;
    reading.deadline = at(25, 0, 0);
    reading.deadlineIsDateOnly = true;
    reading.reminderAt = at(18, 21, 0);
    create("阅读《原则》第三章 #阅读", reading);
  }

  // Each test calls this first, so the widgets it then builds start in the variant's language and
  // theme.
  void prepare() {
    setLanguage(GetParam().language);
    theme.setMode(QString::fromLatin1(GetParam().theme), false);
  }

  // For example, file("time_picker") under zh/dark gives screensDir() +
  // "/time_picker_zh_dark.png".
  QString file(const char* what) const {
    return test::TaskAppFixture::screensDir() + QStringLiteral("/%1_%2_%3.png")
                                                    .arg(QString::fromLatin1(what),
                                                         QString::fromLatin1(GetParam().language),
                                                         QString::fromLatin1(GetParam().theme));
  }
};

// The name generator turns each variant into an instance name such as en_light, matching the file
// suffix.
INSTANTIATE_TEST_SUITE_P(LanguagesAndThemes, TaskScreens,
                         ::testing::Values(Variant{"en", "light"}, Variant{"en", "dark"}, Variant{"zh", "light"},
                                           Variant{"zh", "dark"}),
                         [](const auto& info) { return std::string(info.param.language) + "_" + info.param.theme; });

TEST_P(TaskScreens, TaskList) {
  prepare();
  // Zero margins let the screen fill the whole window in the grab.
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* screen = new TaskListScreen(*registry, theme, *snacks, &window);
  layout->addWidget(screen);
  showWindow();
  // The first grab waits for the list provider's data, so it shows the loaded empty list rather
  // than a loading state.
  ASSERT_TRUE(waitUntil([&] { return registry->taskListProvider().get().hasData(); }));
  test::drainEvents();
  EXPECT_TRUE(window.grab().save(file("task_list_empty")));

  seed();
  // The model regroups asynchronously after seeding; two tasks in the later group marks that it is
  // done.
  ASSERT_TRUE(waitUntil([&] { return screen->model()->groups().later.size() == 2; }));
  // Every parent in the now group is expanded, so the grab includes its subtasks.
  for (const Task& t : screen->model()->groups().now)
    if (screen->model()->groups().subtasksByParent.contains(t.id)) screen->model()->setExpanded(t.id, true);
  // Hover the first task row (its drag handle shows) and type into the add bar.
  TaskListView* view = screen->view();
  // The hover target is the entry at index 1 of the now group, and the pointer sits at the center
  // of its title.
  const QString hovered = screen->model()->groups().now[1].id;
  QTest::mouseMove(view->viewport(), view->elementRect(hovered, RowElement::Title).center());
  QTest::qWait(200);  // the handle fades in
  test::drainEvents();
  EXPECT_TRUE(window.grab().save(file("task_list_full")));

  screen->addField()->setFocus();
  // The text ends in a partial tag, so the grab shows the field while a tag is still being typed.
  QTest::keyClicks(screen->addField(), "Call mom #ho");
  test::drainEvents();
  EXPECT_TRUE(window.grab().save(file("task_list_typing")));
}

TEST_P(TaskScreens, AttributionSheet) {
  prepare();
  seed();
  showWindow();
  TimerEngine& engine = registry->timerProvider();
  // The engine must finish restoring its state before start is called.
  await(engine.restored());
  await(engine.start());
  // One second past 25 minutes, then a tick, ends the work phase and leaves a session waiting for
  // attribution.
  clock.advanceSecs(25 * 60 + 1);
  engine.tick();
  ASSERT_TRUE(waitUntil([&] { return engine.state().pendingAttributionSessionId.has_value() && !engine.isSaving(); }));
  // Ten is the number of tasks seed creates.
  waitForList(10);
  AttributionDraft draft;
  const auto list = *registry->taskListProvider().get().dataOrPrevious();
  for (const Task& t : list)
    if (t.title.startsWith("Write") || t.title.startsWith("Buy")) draft.selectedIds << t.id;
  // The last selected task is also marked completed in the draft.
  draft.completedIds << draft.selectedIds.last();
  draft.futureOpen = true;
  std::optional<AttributionResult> result;
  // The coroutine stores the sheet's result in `result`. Keeping `runner` alive for the whole test
  // lets the await finish when the sheet closes.
  auto run = [](QCoro::Task<AttributionResult> t, std::optional<AttributionResult>* out) -> QCoro::Task<> {
    *out = co_await std::move(t);
  };
  auto runner =
      run(showAttributionSheet(&window, *registry, theme, *snacks, *engine.state().pendingAttributionSessionId, draft),
          &result);
  // The sheet animates in; the grab waits until its progress reaches 1.0.
  ASSERT_TRUE(waitUntil([&] {
    auto* sheet = window.findChild<BottomSheet*>();
    return sheet && sheet->progress() >= 1.0;
  }));
  test::drainEvents();
  EXPECT_TRUE(window.grab().save(file("attribution_sheet")));
  window.findChild<QPushButton*>("attributionNewTask")->click();
  auto* field = window.findChild<TagAutocompleteField*>("attributionAddField");
  ASSERT_TRUE(field);
  QTest::keyClicks(field, "Call mom #ho");
  test::drainEvents();
  EXPECT_TRUE(window.grab().save(file("attribution_typing")));
  // Close it while `result` is alive: the sheet resolves as dismissed.
  for (auto* sheet : window.findChildren<BottomSheet*>()) delete sheet;
  ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
  EXPECT_EQ(result->kind, AttributionResult::Kind::None);
}

TEST_P(TaskScreens, TimePickerOverTheScheduleSheet) {
  prepare();
  showWindow();
  schedule::ScheduleInput in;
  in.deadline = QDateTime(QDate(2025, 6, 20), QTime(18, 0), Qt::LocalTime);
  // The sheet is given a deadline two days after the date passed as today.
  auto sheet = ScheduleSheet::show(&window, in, registry->stringsProvider(), QDate(2025, 6, 18));
  QPushButton* row = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (row = window.findChild<QPushButton*>("scheduleTimeButton")) != nullptr; }));
  test::drainEvents(20);
  EXPECT_TRUE(window.grab().save(file("schedule_sheet")));
  row->click();
  // The time picker opens as a second bottom sheet stacked over the schedule sheet; the grab waits
  // until that top sheet is fully in.
  ASSERT_TRUE(waitUntil([&] {
    auto sheets = window.findChildren<BottomSheet*>();
    return sheets.size() == 2 && sheets.last()->progress() >= 1.0;
  }));
  test::drainEvents();
  EXPECT_TRUE(window.grab().save(file("time_picker")));
  // Both sheets are deleted before the test ends.
  for (auto* s : window.findChildren<BottomSheet*>()) delete s;
  test::drainEvents();
}

}  // namespace
}  // namespace qm
