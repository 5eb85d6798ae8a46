// The attribution sheet over a real store and timer engine: the commit guard, committing with no task,
// ticking tasks done (a ticked parent takes its open subtasks along), subtasks that stay unfolded, the
// future section across a detour, the completed-during section, and discarding.

#include "app/attribution_sheet.h"
#include "app/attribution_list.h"
#include "core/widgets/bottom_sheet.h"
#include "data/local/app_database.h"
#include "data/repositories/pomodoro_repository.h"
#include "data/repositories/session_attribution_repository.h"
#include "features/tasks/tag_autocomplete_field.h"
#include "features/timer/timer_engine.h"
#include "l10n/app_localizations.h"
#include "task_app_fixture.h"

#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include <SQLiteCpp/Database.h>

namespace qm {
namespace {

using test::await;
using test::waitUntil;

// Drives the real timer engine with the fixture's clock. finishWorkPhase leaves a session waiting
// for attribution, openSheet runs the sheet coroutine on that session, and result is filled only
// when the coroutine ends.
class AttributionSheetTest : public test::TaskAppFixture {
 protected:
  ~AttributionSheetTest() override {
    // A sheet still open resolves as dismissed, so the coroutine awaiting it ends before the test does.
    for (auto* sheet : window.findChildren<BottomSheet*>()) delete sheet;
    test::drainEvents();
  }

  // Runs a work phase to its end; `during` runs while it runs (after 10 minutes).
  QString finishWorkPhase(const std::function<void()>& during = {}) {
    TimerEngine& engine = registry->timerProvider();
    // restored() is awaited first, so start() runs on the engine's loaded state.
    await(engine.restored());
    await(engine.start());
    // The two advances add up to 25 minutes and 1 second. The single tick below must see this as
    // past the end of the phase.
    clock.advanceSecs(10 * 60);
    if (during) during();
    clock.advanceSecs(15 * 60 + 1);
    // Time moves only through the fixture's clock, so the engine is ticked by hand to notice the
    // new time.
    engine.tick();
    EXPECT_TRUE(
        waitUntil([&] { return engine.state().pendingAttributionSessionId.has_value() && !engine.isSaving(); }));
    // Returns an empty id if the wait timed out, after the EXPECT above has already failed.
    return engine.state().pendingAttributionSessionId.value_or(QString());
  }

  // result is reset so that waitClosed sees only this sheet's outcome. A draft, when one is given,
  // brings back earlier choices, as the future-section test shows.
  void openSheet(const QString& sessionId, std::optional<AttributionDraft> draft = std::nullopt) {
    result.reset();
    runner = run(showAttributionSheet(&window, *registry, theme, *snacks, sessionId, std::move(draft)), &result);
    // The wait checks visibility, not just existence, because clicks need a laid-out list.
    ASSERT_TRUE(waitUntil([&] { return list() != nullptr && list()->isVisible(); }));
    waitForRows();
  }
  // Stores the sheet's result through out when the sheet finishes. out points at the fixture's
  // member, which lives as long as the test.
  static QCoro::Task<> run(QCoro::Task<AttributionResult> sheet, std::optional<AttributionResult>* out) {
    *out = co_await std::move(sheet);
  }
  void waitForRows() { test::drainEvents(); }

  AttributionListView* list() { return window.findChild<AttributionListView*>("attributionList"); }
  // Assumes the list's model is an AttributionListModel.
  const AttributionListModel& model() { return *static_cast<const AttributionListModel*>(list()->model()); }
  // The row of a task in a section: "m:" current, "c:" completed during, "f:" future.
  const AttributionRow* row(const QString& key) {
    const int r = model().rowOf(key);
    // A key with no row in the model gives null, which the tests use to check that a row is
    // absent.
    return r < 0 ? nullptr : &model().row(r);
  }
  // The first rect only proves that the element exists. The rect is read again after scrolling,
  // because scrolling moves the row.
  void click(const QString& key, AttributionElement e = AttributionElement::Row) {
    const QRect rect = list()->elementRect(key, e);
    ASSERT_FALSE(rect.isEmpty()) << "no row " << key.toStdString();
    list()->scrollTo(model().index(model().rowOf(key)));
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->elementRect(key, e).center());
  }
  QPushButton* button(const char* name) { return window.findChild<QPushButton*>(name); }
  void waitClosed() {
    // Polls result, which run fills only when the sheet's task completes.
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); })) << "the sheet stayed open";
  }
  QList<SessionAttribution> attributions(const QString& sessionId) {
    return await(registry->sessionAttributionRepoProvider().getForSessions({sessionId}));
  }

  std::optional<AttributionResult> result;
  QCoro::Task<> runner;
};

// A task is listed but none is chosen, so Commit keeps the sheet open and shows the hint that a
// choice is needed.
TEST_F(AttributionSheetTest, CommitWithNothingChosenShowsTheHintAndStaysOpen) {
  create("A");
  waitForList(1);
  showWindow();
  const QString session = finishWorkPhase();
  openSheet(session);
  button("attributionCommit")->click();
  ASSERT_TRUE(waitUntil([&] { return snacks->isShowing(); }));
  EXPECT_EQ(snacks->text(), registry->stringsProvider()->attributionNeedSelect());
  // Both action buttons are mapped into window coordinates, and the notice must cover neither of
  // them.
  for (const char* name : {"attributionCommit", "attributionAbandon"}) {
    QPushButton* b = button(name);
    EXPECT_FALSE(snacks->geometry().intersects(QRect(b->mapTo(&window, QPoint(0, 0)), b->size())))
        << "the notice covers " << name;
  }
  test::drainEvents();
  // Even after events are drained, the sheet has not resolved.
  EXPECT_FALSE(result.has_value());
  EXPECT_TRUE(list()->isVisible());
}

// The new-todo field is the add bar's field: the same tag suggestions, the same keep-the-line rule.
// A store that refuses a write leaves the sheet open with the error line and every choice kept.
TEST_F(AttributionSheetTest, TheNewTodoFieldOffersTagsAndFailuresShowTheErrorLine) {
  const Task report = create("#work Report");
  waitForList(1);
  showWindow();
  const QString session = finishWorkPhase();
  openSheet(session);
  button("attributionNewTask")->click();
  auto* field = window.findChild<TagAutocompleteField*>("attributionAddField");
  ASSERT_TRUE(field && field->isVisible());
  ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
  for (const char* typed : {"#", "#wo"}) {
    SCOPED_TRACE(typed);
    field->clear();
    QTest::keyClicks(field, typed);
    // A lone # and the partial #wo both suggest the one existing tag, which comes from the #work
    // task created above.
    EXPECT_EQ(field->suggestions(), QStringList{"work"});
    ASSERT_TRUE(field->panel());
    EXPECT_TRUE(field->panel()->isVisible());
  }

  // Runs raw SQL on the store. It is used here to add or drop triggers that make inserts fail.
  auto refuse = [&](const char* sql, unsigned table) {
    await(test::asTask(registry->dbProvider().run([sql](SQLite::Database& c) { c.exec(sql); }, table)));
  };
  auto* error = window.findChild<QLabel*>("attributionError");
  ASSERT_TRUE(error);
  EXPECT_FALSE(error->isVisible());
  refuse("CREATE TRIGGER refuse_task BEFORE INSERT ON tasks BEGIN SELECT RAISE(ABORT, 'disk trouble'); END;",
         tables::Tasks);
  field->clear();
  QTest::keyClicks(field, "Water plants");
  QTest::keyClick(field, Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return error->isVisible(); }));
  // In the user's words; SQLite's own go to the log.
  EXPECT_TRUE(error->text().contains(registry->stringsProvider()->storeErrorFailed())) << error->text().toStdString();
  EXPECT_FALSE(error->text().contains("disk trouble"));
  // The typed line is kept so the user can try again, and the add button stays enabled.
  EXPECT_EQ(field->text(), "Water plants");
  EXPECT_TRUE(button("attributionAddButton")->isEnabled());

  refuse(
      "CREATE TRIGGER refuse_link BEFORE INSERT ON session_attributions BEGIN SELECT RAISE(ABORT, 'disk full'); "
      "END;",
      tables::Attributions);
  // Report is chosen so that Commit has something to attribute, which makes it reach the
  // attributions insert that now aborts.
  click("m:" + report.id);
  error->clear();  // so the wait below sees this failure's line, not the add's
  button("attributionCommit")->click();
  ASSERT_TRUE(waitUntil([&] {
    return error->isVisible() && error->text().contains(registry->stringsProvider()->storeErrorFailed());
  })) << error->text().toStdString();
  test::drainEvents();
  EXPECT_FALSE(result.has_value()) << "the sheet stays open";
  EXPECT_TRUE(row("m:" + report.id)->selected);
  EXPECT_TRUE(button("attributionCommit")->isEnabled());

  // The selection survived the failure, so dropping the trigger lets the same Commit succeed with
  // no new choice. The store then holds one attribution for the session.
  refuse("DROP TRIGGER refuse_link;", tables::Attributions);
  button("attributionCommit")->click();
  waitClosed();
  EXPECT_EQ(result->kind, AttributionResult::Kind::Commit);
  EXPECT_EQ(attributions(session).size(), 1);
}

TEST_F(AttributionSheetTest, NoTaskCommitStoresTheSessionWithoutTaskAndStartsTheBreak) {
  const Task a = create("A");
  waitForList(1);
  showWindow();
  const QString session = finishWorkPhase();
  openSheet(session);
  click("m:" + a.id);
  EXPECT_TRUE(row("m:" + a.id)->selected);
  // The no-task row excludes task rows. Choosing it clears A's selection.
  click("none");
  EXPECT_TRUE(row("none")->selected);
  EXPECT_FALSE(row("m:" + a.id)->selected);
  button("attributionCommit")->click();
  waitClosed();
  EXPECT_EQ(result->kind, AttributionResult::Kind::Commit);
  // The session is stored with no task id and no attribution rows. The timer goes straight on to a
  // running break with nothing pending.
  const auto stored = await(registry->pomodoroRepoProvider().getById(session));
  ASSERT_TRUE(stored.has_value());
  EXPECT_FALSE(stored->taskId.has_value());
  EXPECT_TRUE(attributions(session).isEmpty());
  const TimerState& state = registry->timerProvider().state();
  EXPECT_EQ(state.status, TimerStatus::running);
  EXPECT_TRUE(isBreak(state.phase));
  EXPECT_FALSE(state.pendingAttributionSessionId.has_value());
}

TEST_F(AttributionSheetTest, MarkingSelectsUnmarkingKeepsTheSelectionAndCommitCompletes) {
  const Task a = create("A");
  const Task b = create("B");
  waitForList(2);
  showWindow();
  const QString session = finishWorkPhase();
  openSheet(session);
  // A click on the circle both ticks and selects A. A second click unticks A but keeps it
  // selected.
  click("m:" + a.id, AttributionElement::Circle);
  EXPECT_TRUE(row("m:" + a.id)->selected);
  EXPECT_TRUE(row("m:" + a.id)->checked);
  click("m:" + a.id, AttributionElement::Circle);
  EXPECT_TRUE(row("m:" + a.id)->selected);
  EXPECT_FALSE(row("m:" + a.id)->checked);
  // B is selected by a click on its row, and A is ticked again. On commit only the ticked A is
  // completed, but each selected task gains one pomodoro.
  click("m:" + b.id);
  click("m:" + a.id, AttributionElement::Circle);
  button("attributionCommit")->click();
  waitClosed();
  EXPECT_TRUE(task(a.id).isCompleted);
  EXPECT_FALSE(task(b.id).isCompleted);
  EXPECT_EQ(task(a.id).completedPomodoros, 1);
  EXPECT_EQ(task(b.id).completedPomodoros, 1);
  // The first chosen is the primary task.
  EXPECT_EQ(await(registry->pomodoroRepoProvider().getById(session))->taskId.value_or(""), a.id);
}

TEST_F(AttributionSheetTest, ATickedParentTakesItsOpenSubtasksAlong) {
  const Task parent = create("Parent");
  NewTaskOptions sub;
  sub.parentId = parent.id;
  const Task s1 = create("Sub", sub);
  waitForList(2);
  showWindow();
  const QString session = finishWorkPhase();
  openSheet(session);
  // Only the parent's circle is ticked. The subtask is never shown or touched in the sheet.
  click("m:" + parent.id, AttributionElement::Circle);
  button("attributionCommit")->click();
  waitClosed();
  EXPECT_TRUE(task(parent.id).isCompleted);
  // Completed alone, the subtask would stay open under a parent no list shows, its reminder still set.
  EXPECT_TRUE(task(s1.id).isCompleted);
}

TEST_F(AttributionSheetTest, ASelectedSubtaskKeepsItsParentUnfolded) {
  const Task parent = create("Parent");
  NewTaskOptions sub;
  sub.parentId = parent.id;
  const Task s1 = create("Sub", sub);
  waitForList(2);
  showWindow();
  const QString session = finishWorkPhase();
  openSheet(session);
  // Subtasks start folded. The parent's chip counts one active subtask, and clicking the chip
  // unfolds it.
  EXPECT_FALSE(row("m:" + parent.id)->showsSubtasks);
  EXPECT_EQ(row("m:" + parent.id)->activeSubtasks, 1);
  click("m:" + parent.id, AttributionElement::Chip);
  ASSERT_NE(row("m:" + s1.id), nullptr);
  click("m:" + s1.id);
  click("m:" + parent.id, AttributionElement::Chip);  // folding does not hide a chosen subtask
  ASSERT_NE(row("m:" + s1.id), nullptr);
  EXPECT_TRUE(row("m:" + s1.id)->selected);
  EXPECT_TRUE(row("m:" + parent.id)->showsSubtasks);
}

TEST_F(AttributionSheetTest, TheFutureSectionStaysOpenThroughADetourToTheEditor) {
  NewTaskOptions nextWeek;
  // With the fixture's clock, this date-only deadline puts the task only in the future section, as
  // checked below.
  nextWeek.deadline = QDateTime(QDate(2025, 6, 25), QTime(0, 0));
  nextWeek.deadlineIsDateOnly = true;
  const Task later = create("Later", nextWeek);
  const Task now = create("Now");
  waitForList(2);
  showWindow();
  const QString session = finishWorkPhase();
  openSheet(session);
  EXPECT_EQ(row("m:" + later.id), nullptr);  // only in the future section
  ASSERT_NE(row("header:future"), nullptr);
  // The future section starts closed and opens with a click on its header.
  EXPECT_FALSE(row("header:future")->open);
  click("header:future");
  ASSERT_NE(row("f:" + later.id), nullptr);
  click("f:" + later.id);
  click("m:" + now.id, AttributionElement::Circle);
  // The row's menu offers Edit. Choosing it closes the sheet with OpenEdit and the current choices
  // as a draft.
  click("f:" + later.id, AttributionElement::Menu);
  QMenu* menu = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (menu = window.findChild<QMenu*>("attributionMenu")) && menu->isVisible(); }));
  menu->findChild<QAction*>("attributionMenuEdit")->trigger();
  waitClosed();
  ASSERT_EQ(result->kind, AttributionResult::Kind::OpenEdit);
  EXPECT_EQ(result->task->id, later.id);
  // Selections keep the order in which they were made, so Later comes before Now. Only Now is
  // ticked.
  EXPECT_EQ(result->draft.selectedIds, (QStringList{later.id, now.id}));
  EXPECT_EQ(result->draft.completedIds, QStringList{now.id});
  const AttributionDraft draft = result->draft;
  // Waits for the old list to go away, so that list() below finds the reopened sheet's list.
  ASSERT_TRUE(waitUntil([&] { return list() == nullptr; }));

  // Reopened with the draft: same choices, the section open because a task in it is chosen.
  openSheet(session, draft);
  ASSERT_NE(row("header:future"), nullptr);
  EXPECT_TRUE(row("header:future")->open);
  ASSERT_NE(row("f:" + later.id), nullptr);
  EXPECT_TRUE(row("f:" + later.id)->selected);
  EXPECT_TRUE(row("m:" + now.id)->checked);
}

TEST_F(AttributionSheetTest, TasksCompletedDuringThePhaseAreListedUnstruckAndCanBeChosen) {
  const Task parent = create("Parent #home");
  NewTaskOptions sub;
  sub.parentId = parent.id;
  const Task s1 = create("Sub", sub);
  const Task early = create("Early");
  // Early is completed, and then the clock moves on a minute. Its completion time therefore falls
  // before the phase starts, which leaves it out of the completed-during section.
  await(tasks().complete(early.id));  // before the phase: not listed
  clock.advanceSecs(60);
  waitForList(3);
  showWindow();
  // The subtask is completed ten minutes into the phase, so it belongs to the completed-during
  // section.
  const QString session = finishWorkPhase([&] { await(tasks().complete(s1.id)); });
  openSheet(session);
  ASSERT_TRUE(waitUntil([&] { return row("header:completed") != nullptr; }));
  // Only the subtask is counted. The section starts closed and is opened by a click on its header.
  EXPECT_EQ(row("header:completed")->count, 1);
  EXPECT_FALSE(row("header:completed")->open);
  EXPECT_EQ(row("c:" + early.id), nullptr);
  click("header:completed");
  const AttributionRow* done = row("c:" + s1.id);
  ASSERT_NE(done, nullptr);
  EXPECT_TRUE(done->checked);
  EXPECT_TRUE(done->completedSection);  // drawn without strike-through
  // The parent line puts the parent's tag before its title.
  EXPECT_EQ(done->parentLine, "#home Parent");
  click("c:" + s1.id);
  button("attributionCommit")->click();
  waitClosed();
  // Choosing a task completed during the phase credits it the session's pomodoro.
  EXPECT_EQ(task(s1.id).completedPomodoros, 1);
}

TEST_F(AttributionSheetTest, DiscardAsksAndAbandonsTheSession) {
  create("A");
  waitForList(1);
  showWindow();
  const QString session = finishWorkPhase();
  openSheet(session);
  // Looked up fresh on each call, because each question shows a new dialog.
  auto dialog = [&] { return window.findChild<QDialog*>("confirmDialog"); };
  button("attributionAbandon")->click();
  ASSERT_TRUE(waitUntil([&] { return dialog() && dialog()->isVisible(); }));
  dialog()->findChild<QPushButton*>("confirmDialogCancel")->click();  // "Back to submit"
  test::drainEvents();
  // Going back from the question leaves the sheet open and unresolved.
  EXPECT_FALSE(result.has_value());
  QTest::keyClick(list(), Qt::Key_Escape);  // Escape asks too
  ASSERT_TRUE(waitUntil([&] { return dialog() && dialog()->isVisible(); }));
  dialog()->findChild<QPushButton*>("confirmDialogConfirm")->click();
  waitClosed();
  EXPECT_EQ(result->kind, AttributionResult::Kind::Abandon);
  // Confirming stores the session as abandoned and clears the timer's pending id.
  EXPECT_EQ(await(registry->pomodoroRepoProvider().getById(session))->status, "abandoned");
  EXPECT_FALSE(registry->timerProvider().state().pendingAttributionSessionId.has_value());
}

}  // namespace
}  // namespace qm
