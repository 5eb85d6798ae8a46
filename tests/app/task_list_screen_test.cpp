// The task list screen against a real store: the add bar, completion with its dialog, reorder by
// dragging, delete with undo, regrouping at midnight, the keyboard, and screenshots of both themes
// and languages.

#include "features/tasks/task_list_screen.h"
#include "core/theme/app_theme.h"
#include "core/widgets/dialogs.h"
#include "data/local/app_database.h"
#include "features/tasks/tag_autocomplete_field.h"
#include "features/tasks/task_list_model.h"
#include "features/tasks/task_list_view.h"
#include "features/tasks/task_row_delegate.h"
#include "l10n/app_localizations.h"
#include "task_app_fixture.h"

#include <QDialog>
#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <SQLiteCpp/Database.h>

namespace qm {
namespace {

using test::await;
using test::waitUntil;

class TaskListScreenTest : public test::TaskAppFixture {
 protected:
  // The screen fills the window with no margins, so row geometry matches the window's width.
  void open() {
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    screen = new TaskListScreen(*registry, theme, *snacks, &window);
    layout->addWidget(screen);
    showWindow();
  }
  TaskListModel& model() { return *screen->model(); }
  TaskListView& view() { return *screen->view(); }
  QPoint center(const QString& id, RowElement e) { return view().elementRect(id, e).center(); }
  // Fails early with the id when the row lacks the element, instead of clicking empty space.
  void click(const QString& id, RowElement e) {
    ASSERT_FALSE(view().elementRect(id, e).isEmpty()) << "no element on row " << id.toStdString();
    QTest::mouseClick(view().viewport(), Qt::LeftButton, {}, center(id, e));
  }
  // rowOf is negative for a task that has no row, whether it is absent or folded away.
  bool shows(const QString& id) { return model().rowOf(id) >= 0; }
  // Titles, not ids, so the expected orders can be written with the names created in the tests.
  QStringList nowOrder() {
    QStringList ids;
    for (const Task& t : model().groups().now) ids << t.title;
    return ids;
  }
  QDialog* dialog() { return window.findChild<QDialog*>(QStringLiteral("confirmDialog")); }
  // Counts the repository's change events from now on.
  std::unique_ptr<QSignalSpy> writes() { return std::make_unique<QSignalSpy>(&tasks(), &TaskRepository::writes); }

  TaskListScreen* screen = nullptr;
};

TEST_F(TaskListScreenTest, AddBarPlantsTheTypedLineAndKeepsWhitespaceOnlyText) {
  open();
  TagAutocompleteField* field = screen->addField();
  field->setFocus();
  QTest::keyClicks(field, "   ");
  QTest::keyClick(field, Qt::Key_Return);
  test::drainEvents();
  // Whitespace-only input is neither added nor cleared from the field.
  EXPECT_EQ(field->text(), "   ");
  EXPECT_TRUE(registry->taskListProvider().get().dataOrPrevious()->isEmpty());

  field->clear();
  // The tag is lowercased and removed from the title: "Buy milk #Home" becomes the title "Buy
  // milk" and the tag "home".
  QTest::keyClicks(field, "Buy milk #Home");
  QTest::keyClick(field, Qt::Key_Return);
  waitForList(1);
  const Task t = registry->taskListProvider().get().dataOrPrevious()->first();
  EXPECT_EQ(t.title, "Buy milk");
  EXPECT_EQ(t.tags.value_or(""), "home");
  ASSERT_TRUE(waitUntil([&] { return field->text().isEmpty(); }));
  ASSERT_TRUE(waitUntil([&] { return shows(t.id); }));
}

// At 360 px a row with tags, a tomato count, a deadline, a reminder and subtasks keeps all of it: the
// title takes a second line and the meta items wrap whole, in both languages; a short row stays short.
TEST_F(TaskListScreenTest, ANarrowRowWrapsRatherThanHidingItsTitleOrProgress) {
  NewTaskOptions o;
  o.estimatedPomodoros = 4;
  o.deadline = QDateTime(QDate(2025, 6, 20), QTime(18, 0), Qt::LocalTime);
  o.reminderAt = QDateTime(QDate(2025, 6, 20), QTime(17, 30), Qt::LocalTime);
  const Task report = create("#work #urgent Write the quarterly report", o);
  NewTaskOptions sub;
  sub.parentId = report.id;
  const Task first = create("Numbers", sub);
  create("Charts", sub);
  await(tasks().complete(first.id));
  const Task plain = create("Milk");
  waitForList(4);
  open();
  ASSERT_TRUE(waitUntil([&] { return shows(report.id) && shows(plain.id); }));
  const QFontMetricsF metaFm(appFont(TextStyle::BodySmall));
  for (const char* language : {"en", "zh"}) {
    SCOPED_TRACE(language);
    setLanguage(language);
    // The language switch takes effect asynchronously, so the test waits for the strings provider
    // to report it.
    ASSERT_TRUE(waitUntil([&] { return registry->stringsProvider()->localeName() == language; }));
    test::drainEvents();
    TaskRowDelegate& d = *view().rowDelegate();
    const TaskRow& row = model().row(model().rowOf(report.id));
    const QRect rect = view().visualRect(model().index(model().rowOf(report.id)));
    // The view's rectangle for the row must agree with the delegate's own width and height for it.
    EXPECT_EQ(rect.width(), d.rowWidth());
    EXPECT_EQ(rect.height(), d.rowHeight(row));
    const RowGeometry g = d.geometry(rect, row);
    // The title is laid out at the width of the first line of the row's geometry.
    const auto block = d.titleBlock(row, g.firstLine.width());
    ASSERT_EQ(block.lines.size(), 2) << "the title takes a second line";
    QString joined;
    for (const auto& line : block.lines)
      for (const TitlePiece& piece : line) joined += piece.text;
    // Across both lines the pieces add up to the full title, with nothing elided.
    EXPECT_EQ(joined, "#work #urgent Write the quarterly report");
    EXPECT_EQ(block.lines.first().first().text, "#work ") << "the line starts with the tags";
    const auto items = d.metaItems(g.secondLine, row);
    ASSERT_EQ(items.size(), 3) << "deadline, reminder and progress";
    for (const auto& item : items) {
      // Each meta box fits at least 17 px plus its text's advance, with half a pixel of rounding
      // slack, and lies inside the row.
      EXPECT_GE(item.box.width() + 0.5, 14 + 3 + metaFm.horizontalAdvance(item.text)) << item.text.toStdString();
      EXPECT_TRUE(QRectF(rect).contains(item.box)) << item.text.toStdString();
    }
    EXPECT_TRUE(items.last().progress);
    // One of the report's two subtasks is completed, so progress reads 1/2.
    EXPECT_TRUE(items.last().text.startsWith("1/2"));
    EXPECT_FALSE(g.progress.isEmpty());
    const TaskRow& milk = model().row(model().rowOf(plain.id));
    // A one-line row with no meta stays at 52 px in both languages.
    EXPECT_EQ(d.rowHeight(milk), 52) << "a short row keeps its height";
  }
}

TEST_F(TaskListScreenTest, TextsFollowTheLanguage) {
  open();
  // Before any switch, the default Chinese text is shown.
  EXPECT_EQ(screen->addField()->placeholderText(), "埋一个土豆，回车添加");
  setLanguage("en");
  EXPECT_EQ(screen->addField()->placeholderText(), "Plant a todo, press Enter to add");
  EXPECT_EQ(screen->addField()->accessibleName(), "Plant a todo, press Enter to add");
  auto* settings = screen->findChild<QToolButton*>("settingsButton");
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->toolTip(), "Settings (Ctrl+,)");
  EXPECT_EQ(settings->accessibleName(), "Settings");
  EXPECT_EQ(screen->findChild<QToolButton*>("detailedAddButton")->accessibleName(), "Detailed add");
  EXPECT_EQ(view().accessibleName(), "Todos");
}

TEST_F(TaskListScreenTest, AFailedAddKeepsTheTypedLineAndSaysSo) {
  open();
  // The trigger aborts every insert into tasks, so adding fails in the store itself.
  await(test::asTask(registry->dbProvider().run(
      [](SQLite::Database& c) {
        c.exec("CREATE TRIGGER refuse BEFORE INSERT ON tasks BEGIN SELECT RAISE(ABORT, 'disk trouble'); END;");
      },
      tables::Tasks)));
  TagAutocompleteField* field = screen->addField();
  field->setFocus();
  QTest::keyClicks(field, "Water plants");
  QTest::keyClick(field, Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return snacks->isShowing(); }));
  // In the user's language; SQLite's own words go to the log only.
  EXPECT_TRUE(snacks->text().contains(registry->stringsProvider()->storeErrorFailed())) << snacks->text().toStdString();
  // The snack bar shows only the localised message, never the SQLite text.
  EXPECT_FALSE(snacks->text().contains("disk trouble"));
  // The typed line stays in the field so it can be retried.
  EXPECT_EQ(field->text(), "Water plants");
}

TEST_F(TaskListScreenTest, CompletingAParentWithOpenSubtasksAsksFirst) {
  const Task parent = create("Parent");
  NewTaskOptions sub;
  sub.parentId = parent.id;
  const Task s1 = create("Sub 1", sub);
  const Task s2 = create("Sub 2", sub);
  waitForList(3);
  open();
  ASSERT_TRUE(waitUntil([&] { return shows(parent.id); }));

  click(parent.id, RowElement::Circle);
  ASSERT_TRUE(waitUntil([&] { return dialog() && dialog()->isVisible(); }));
  // The dialog names the number of open subtasks, 2 here.
  EXPECT_EQ(dialog()->findChild<QLabel*>("confirmDialogText")->text(),
            "这个土豆下还有 2 个子土豆未完成，是否一起标记完成？");
  QPushButton* notYet = dialog()->findChild<QPushButton*>("confirmDialogCancel");
  EXPECT_EQ(notYet->text(), "先不完成");
  // Cancel leaves the parent and both subtasks open.
  notYet->click();
  test::drainEvents();
  EXPECT_FALSE(task(parent.id).isCompleted);
  EXPECT_FALSE(task(s1.id).isCompleted);
  EXPECT_FALSE(task(s2.id).isCompleted);

  click(parent.id, RowElement::Circle);
  ASSERT_TRUE(waitUntil([&] { return dialog() && dialog()->isVisible(); }));
  dialog()->findChild<QPushButton*>("confirmDialogConfirm")->click();
  // Completing both subtasks along with the parent comes from confirming the dialog.
  ASSERT_TRUE(waitUntil([&] { return !shows(parent.id); }));  // a completed top-level task leaves the list
  EXPECT_TRUE(task(s1.id).isCompleted);
  EXPECT_TRUE(task(s2.id).isCompleted);
}

TEST_F(TaskListScreenTest, SpaceCompletesAndReopensASubtaskWithoutAsking) {
  const Task parent = create("Parent");
  NewTaskOptions sub;
  sub.parentId = parent.id;
  const Task s1 = create("Sub 1", sub);
  waitForList(2);
  open();
  ASSERT_TRUE(waitUntil([&] { return shows(parent.id); }));
  // Unfolds the parent, so the subtask has a row that can become current.
  model().setExpanded(parent.id, true);
  view().setFocus();
  view().setCurrentKey(s1.id);
  QTest::keyClick(&view(), Qt::Key_Space);
  ASSERT_TRUE(waitUntil([&] { return task(s1.id).isCompleted; }));
  // Completing a subtask never asks for confirmation.
  EXPECT_FALSE(dialog() && dialog()->isVisible());
  // Completed subtasks stay listed under their parent, which stays unfolded.
  ASSERT_TRUE(
      waitUntil([&] { return model().rowOf(s1.id) >= 0 && model().row(model().rowOf(s1.id)).task().isCompleted; }));
  // The parent's done count rises to 1 while the completed subtask stays listed.
  EXPECT_EQ(model().row(model().rowOf(parent.id)).subDone, 1);
  // Space on the same, now completed, row reopens the task.
  QTest::keyClick(&view(), Qt::Key_Space);
  ASSERT_TRUE(waitUntil([&] { return !task(s1.id).isCompleted; }));
}

TEST_F(TaskListScreenTest, DraggingReordersWithinThePinnedOrUnpinnedRunAndDropInPlaceWritesNothing) {
  for (const char* title : {"P1", "P2", "U1", "U2"}) create(title);
  waitForList(4);
  auto list = *registry->taskListProvider().get().dataOrPrevious();
  for (const Task& t : list)
    if (t.title.startsWith('P')) await(tasks().togglePin(t.id, true));
  open();
  ASSERT_TRUE(waitUntil([&] { return nowOrder() == QStringList({"P1", "P2", "U1", "U2"}); }));
  auto idOf = [&](const char* title) {
    for (const Task& t : model().groups().now)
      if (t.title == title) return t.id;
    return QString();
  };
  // Presses on the drag handle, and a 10 px move in the drag's direction must start the drag. Then
  // it moves to the target row's centre plus dy and releases there.
  auto drag = [&](const char* title, const char* overTitle, int dy) {
    const QString id = idOf(title);
    const QPoint from = center(id, RowElement::Handle);
    QTest::mouseMove(view().viewport(), from);
    QTest::mousePress(view().viewport(), Qt::LeftButton, {}, from);
    const QRect over = view().visualRect(model().index(model().rowOf(idOf(overTitle))));
    const QPoint to(from.x(), over.center().y() + dy);
    QTest::mouseMove(view().viewport(), QPoint(from.x(), from.y() + (to.y() > from.y() ? 10 : -10)));
    ASSERT_TRUE(view().isDragging());
    QTest::mouseMove(view().viewport(), to);
    QTest::mouseRelease(view().viewport(), Qt::LeftButton, {}, to);
  };

  // Drop in place: nothing is written.
  {
    auto spy = writes();
    // Released 3 px below the row's own centre, so the drop lands where the row already is.
    drag("U1", "U1", 3);
    test::drainEvents();
    EXPECT_EQ(spy->count(), 0);
  }
  // An unpinned task dragged above the pinned ones lands first of the unpinned.
  drag("U2", "P1", -10);
  ASSERT_TRUE(waitUntil([&] {
    return nowOrder() == QStringList({"P1", "P2", "U2", "U1"});
  })) << nowOrder().join(' ').toStdString();
  // A pinned task dragged below the unpinned ones lands last of the pinned.
  drag("P1", "U1", 10);
  ASSERT_TRUE(waitUntil([&] {
    return nowOrder() == QStringList({"P2", "P1", "U2", "U1"});
  })) << nowOrder().join(' ').toStdString();
}

TEST_F(TaskListScreenTest, PinnedTasksAfterAnOverdueOneReorderAmongThemselves) {
  NewTaskOptions overdue;
  // Date-only on the 1st, so U1 is overdue and sorts ahead of the pinned tasks.
  overdue.deadline = QDateTime(QDate(2025, 6, 1), QTime(0, 0));
  overdue.deadlineIsDateOnly = true;
  create("U1", overdue);
  const Task p1 = create("P1");
  const Task p2 = create("P2");
  create("U2");
  await(tasks().togglePin(p1.id, true));
  await(tasks().togglePin(p2.id, true));
  waitForList(4);
  open();
  ASSERT_TRUE(waitUntil([&] {
    return nowOrder() == QStringList({"U1", "P1", "P2", "U2"});
  })) << nowOrder().join(' ').toStdString();
  // Dragging P1 below P2: the list reports the drop after P2 (position 3 before removal).
  Q_EMIT view().dropRequested(p1.id, 1, 3);
  ASSERT_TRUE(waitUntil([&] {
    return nowOrder() == QStringList({"U1", "P2", "P1", "U2"});
  })) << nowOrder().join(' ').toStdString();
}

TEST_F(TaskListScreenTest, DeleteRemovesAtOnceAndUndoRestoresWithSubtasks) {
  const Task parent = create("Parent");
  NewTaskOptions sub;
  sub.parentId = parent.id;
  const Task s1 = create("Sub", sub);
  const Task other = create("Other");
  waitForList(3);
  open();
  ASSERT_TRUE(waitUntil([&] { return shows(parent.id); }));
  view().setFocus();
  view().setCurrentKey(parent.id);
  // Delete removes the current row and, as checked below, its subtask too.
  QTest::keyClick(&view(), Qt::Key_Delete);
  ASSERT_TRUE(waitUntil([&] { return !shows(parent.id); }));
  EXPECT_TRUE(task(parent.id).deletedAt.has_value());
  EXPECT_TRUE(task(s1.id).deletedAt.has_value());
  ASSERT_TRUE(waitUntil([&] { return snacks->isShowing(); }));
  // The default Chinese message for a deletion.
  EXPECT_EQ(snacks->text(), "已删除土豆");
  auto* undo = snacks->findChild<QPushButton*>("snackBarAction");
  ASSERT_TRUE(undo && undo->isVisible());
  // Undo restores both the parent and its subtask and leaves the other task alone.
  undo->click();
  ASSERT_TRUE(waitUntil([&] { return shows(parent.id); }));
  EXPECT_FALSE(task(parent.id).deletedAt.has_value());
  EXPECT_FALSE(task(s1.id).deletedAt.has_value());
  EXPECT_TRUE(shows(other.id));
}

TEST_F(TaskListScreenTest, RegroupsAtMidnightSoOverdueTasksGetTheirBadge) {
  NewTaskOptions today;
  today.deadline = QDateTime(QDate(2025, 6, 18), QTime(0, 0));
  today.deadlineIsDateOnly = true;
  const Task t = create("Due today", today);
  waitForList(1);
  open();
  ASSERT_TRUE(waitUntil([&] { return shows(t.id); }));
  EXPECT_FALSE(model().row(model().rowOf(t.id)).overdue);
  // One minute past midnight, so the deadline on the 18th is now in the past.
  clock.set(QDateTime(QDate(2025, 6, 19), QTime(0, 1)));
  // Called directly instead of waiting for a timer. The regroup is done by the time it returns, so
  // the next check needs no wait.
  screen->checkDayChange();
  EXPECT_TRUE(model().row(model().rowOf(t.id)).overdue);
}

TEST_F(TaskListScreenTest, KeyboardMovesOpensAndFocusesTheAddBar) {
  const Task a = create("A");
  const Task b = create("B");
  waitForList(2);
  open();
  ASSERT_TRUE(waitUntil([&] { return shows(a.id) && shows(b.id); }));
  QStringList edits;
  // Records each edit request, so Return can be checked without opening an editor.
  QObject::connect(screen, &TaskListScreen::editTaskRequested, [&](const Task& t) { edits << t.id; });
  view().setFocus();
  // The first stop is the first task, never the "当下" header.
  const QString first = model().groups().now[0].id;
  // If nothing is current yet, Down picks the first task, skipping the header.
  if (view().currentKey().isEmpty()) QTest::keyClick(&view(), Qt::Key_Down);
  EXPECT_EQ(view().currentKey(), first);
  // Up on the first task stays on it and doesn't move to the header.
  QTest::keyClick(&view(), Qt::Key_Up);
  EXPECT_EQ(view().currentKey(), first);
  QTest::keyClick(&view(), Qt::Key_Down);
  EXPECT_EQ(view().currentKey(), model().groups().now[1].id);
  QTest::keyClick(&view(), Qt::Key_Return);
  EXPECT_EQ(edits, QStringList{model().groups().now[1].id});
  // The shortcut is sent to the window, so it works whatever has focus.
  QTest::keySequence(&window, QKeySequence(Qt::CTRL | Qt::Key_N));
  EXPECT_TRUE(screen->addField()->hasFocus());
}

TEST_F(TaskListScreenTest, UpdatesKeepScrollPositionAndUnfoldedRows) {
  QList<Task> made;
  // Zero-padded titles such as "Task 07".
  for (int i = 0; i < 60; ++i) made << create(QString("Task %1").arg(i, 2, 10, QChar('0')));
  NewTaskOptions sub;
  sub.parentId = made[30].id;
  create("Sub", sub);
  waitForList(61);
  open();
  ASSERT_TRUE(waitUntil([&] { return model().rowCount() > 60; }));
  model().setExpanded(made[30].id, true);
  // Puts the row with the subtask at the top, so the scroll offset is above zero.
  view().scrollTo(model().index(model().rowOf(made[30].id)), QAbstractItemView::PositionAtTop);
  const int scrolled = view().verticalScrollBar()->value();
  ASSERT_GT(scrolled, 0);
  QSignalSpy resets(&model(), &QAbstractItemModel::modelReset);
  // One task leaves and the one created below joins, so the now group returns to 60.
  await(tasks().complete(made[59].id));
  ASSERT_TRUE(waitUntil([&] { return !shows(made[59].id); }));
  create("One more");
  ASSERT_TRUE(waitUntil([&] { return model().groups().now.size() == 60; }));
  EXPECT_EQ(resets.count(), 0);
  EXPECT_TRUE(model().isExpanded(made[30].id));
  // The diff-based update keeps the offset exactly as it was, with no jump.
  EXPECT_EQ(view().verticalScrollBar()->value(), scrolled);
}

TEST_F(TaskListScreenTest, FirstScreenFromTheHeadThenTheWholeListWithoutAJump) {
  QStringList made;
  for (int i = 0; i < 8; ++i) made << create(QStringLiteral("Task %1").arg(i)).id;
  // Holds the whole list back and shows only a head of 3 tasks.
  registry->deferTaskList(3);
  open();
  ASSERT_TRUE(waitUntil([&] { return model().rowCount() == 4; }));  // the header and three rows
  // The whole list is not read while held; the header already counts every task.
  EXPECT_FALSE(registry->taskListProvider().get().hasData());
  // The header already counts all 8 tasks, although only three rows are shown.
  EXPECT_EQ(model().row(0).count, 8);
  QStringList head;
  for (int r = 1; r < 4; ++r) head << model().row(r).key;
  // The stack shows the list view, not another page, while only the head is loaded.
  EXPECT_EQ(screen->findChild<QStackedWidget*>(QStringLiteral("taskListStack"))->currentWidget(), &view());
  // Dropping needs the whole sibling list: nothing is written from the head.
  auto spy = writes();
  // A drop of the head's first row, with positions 0 and 3, is requested.
  Q_EMIT view().dropRequested(head[0], 0, 3);
  // One pass of the event loop; any write would show up on the spy.
  QCoreApplication::processEvents();
  EXPECT_EQ(spy->count(), 0);

  QSignalSpy removed(&model(), &QAbstractItemModel::rowsRemoved);
  QSignalSpy moved(&model(), &QAbstractItemModel::rowsMoved);
  QSignalSpy resets(&model(), &QAbstractItemModel::modelReset);
  // Lets the whole list load; its rows must arrive as inserts below the head.
  registry->releaseTaskList();
  ASSERT_TRUE(waitUntil([&] { return model().rowCount() == 9; }));
  // The rows on screen stayed where they were; the rest came in below them.
  EXPECT_EQ(removed.count() + moved.count() + resets.count(), 0);
  for (int r = 1; r < 4; ++r) EXPECT_EQ(model().row(r).key, head[r - 1]);
  EXPECT_EQ(model().row(0).count, 8);
  // After the switch to the whole list, the head provider holds no value.
  EXPECT_FALSE(registry->taskListHeadProvider().get().has_value());
}


TEST_F(TaskListScreenTest, WhileTheListIsHeldOnlyAChangeOfUserReadsAgainAndOnlyTheHead) {
  for (int i = 0; i < 8; ++i) create(QStringLiteral("Task %1").arg(i));
  registry->deferTaskList(3);
  open();
  ASSERT_TRUE(waitUntil([&] { return model().rowCount() == 4; }));
  // Awaits a read through the store, then runs pending events, so any read triggered by the change
  // has already finished.
  const auto settled = [&] {
    // The store's worker runs in order: a read after the change resolves after anything it started.
    await(tasks().getAll());
    QCoreApplication::processEvents();
  };
  // A cloud that turns out configured with nobody signed in shows the same rows: nothing is read.
  registry->authServiceProvider().setSnapshot(AuthStateSnapshot{true, std::nullopt});
  settled();
  EXPECT_FALSE(registry->taskListProvider().get().hasData());
  EXPECT_EQ(model().row(0).count, 8);
  // A user restored before the first frame gets their own head, still not the whole list.
  registry->authServiceProvider().setSnapshot(AuthStateSnapshot{true, AuthUser{QStringLiteral("u-1"), {}}});
  ASSERT_TRUE(waitUntil([&] {
    const auto& head = registry->taskListHeadProvider().get();
    return head && head->nowCount == 0;
  }));
  settled();
  // Even after the change of user, only the head is read; the whole list stays held.
  EXPECT_FALSE(registry->taskListProvider().get().hasData());
}

}  // namespace
}  // namespace qm
