// The task editor: the start title with tags and what a save writes, the estimate, the default and
// the shown reminders, clearing the schedule, the edit-scope choice and its fallback, the keyboard,
// and screenshots of the editor, the schedule sheet (both languages, both themes).

#include "features/tasks/task_edit_sheet.h"
#include "base/async.h"
#include "data/local/encoding.h"
#include "features/tasks/schedule_sheet.h"
#include "features/tasks/task_edit_logic.h"
#include "l10n/app_localizations.h"
#include "task_edit_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace qm {
namespace {

using test::await;
using test::waitUntil;

class TaskEditTest : public test::EditorFixture {
 protected:
  // Opens the editor as the task list does and returns it once it has slid in.
  TaskEditSheet* openEditor(std::optional<Task> existing = std::nullopt, std::optional<QString> parent = {}) {
    // The coroutine is started and left running so the test can drive the sheet while it is open;
    // the editor itself is found afterwards by openedEditor rather than taken from the call.
    detach(showTaskEditSheet(&window, *registry, existing, parent));
    return openedEditor();
  }
  // The editor of the sheet that is open: the one just saved may still be sliding away beside it. One
  // wait, with room for a loaded machine (it returns as soon as the sheet is up).
  TaskEditSheet* openedEditor() {
    // Several sheets can exist at once: one that is closing, or still sliding in with progress
    // below 1.0, is skipped. If two qualify, the last one found wins, and nullptr is returned if
    // none appears before the wait runs out.
    TaskEditSheet* editor = nullptr;
    waitUntil(
        [&] {
          for (auto* s : window.findChildren<BottomSheet*>())
            if (!s->isClosing() && s->progress() >= 1.0)
              if (auto* e = s->findChild<TaskEditSheet*>()) editor = e;
          return editor != nullptr;
        },
        20000);
    return editor;
  }
  // Several drop-downs can share an object name, with only the ones for the current reminder form
  // left unhidden. Returns the first that is not explicitly hidden, or nullptr. isHidden does not
  // tell whether the window is on screen, so this also works for editors that were never shown.
  QComboBox* combo(TaskEditSheet* e, const char* name) {
    for (auto* c : e->findChildren<QComboBox*>(name))
      if (!c->isHidden()) return c;
    return nullptr;
  }
  // Wall-clock time in the process's current zone. Under a ScopedTimeZone, the same numbers name a
  // different instant in each zone.
  static QDateTime local(int y, int m, int d, int h, int min = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
  }
  // The instant the store uses for a calendar date, as used for date-only deadlines; it is not the
  // same as local midnight built by local().
  static QDateTime date(int y, int m, int d) { return encoding::dateToInstant(QDate(y, m, d)); }
};

TEST_F(TaskEditTest, TagsRoundTripAndAreOnlyEverAdded) {
  showWindow();
  const Task report = create("#work Report");
  TaskEditSheet* editor = openEditor(report);
  ASSERT_TRUE(editor);
  // The stored tags are put back in front of the stored title, so the field shows what was typed
  // when the task was created.
  EXPECT_EQ(editor->titleField()->text(), "#work Report");
  // The cursor starts at the beginning of the text.
  EXPECT_EQ(editor->titleField()->cursorPosition(), 0);
  editor->titleField()->setText("#work #urgent Report");
  QTest::keyClick(editor->titleField(), Qt::Key_Return);  // Enter in the title saves
  ASSERT_TRUE(noSheetOpen());
  // The save splits the text: the title is stored without its tags, and the tags go to their own
  // column, comma-joined in typed order.
  EXPECT_EQ(task(report.id).title, "Report");
  EXPECT_EQ(task(report.id).tags, QString("work,urgent"));

  editor = openEditor(task(report.id));
  ASSERT_TRUE(editor);
  // The tags are taken out of the title text. The stored tags must still survive, because an edit
  // only ever adds tags.
  editor->titleField()->setText("Report");
  await(editor->save());
  EXPECT_EQ(task(report.id).tags, QString("work,urgent"));

  // A copy of the row from before a save (the list can be a frame behind): the editor edits the stored
  // row, so saving it writes nothing older back. A row deleted meanwhile opens no editor.
  const Task stale = task(report.id);
  // The notes are changed behind the editor's back, after the stale copy was taken.
  TaskPatch renamed;
  renamed.notes = std::optional<QString>(QString("written elsewhere"));
  await(tasks().update(report.id, renamed));
  editor = openEditor(stale);
  ASSERT_TRUE(editor);
  await(editor->save());
  EXPECT_EQ(task(report.id).notes, QString("written elsewhere"));
  EXPECT_EQ(task(report.id).tags, QString("work,urgent"));
  ASSERT_TRUE(noSheetOpen());
  await(tasks().deleteTask(report.id));
  // The copy still names the deleted id. The editor must refuse to open, and drainEvents(20) gives
  // it time to try.
  detach(showTaskEditSheet(&window, *registry, stale));
  test::drainEvents(20);
  EXPECT_TRUE(noSheetOpen()) << "no editor for a deleted task";

  // No tags at all: NULL, never "".
  const Task plain = create("plain");
  // tags is a nested optional. The outer value is present, so the column is written, while the
  // inner one is empty, so the value written is NULL rather than an empty string.
  EXPECT_FALSE(task_edit::editPatch(plain, "plain", std::nullopt, std::nullopt, {}).tags.value().has_value());
}

// At 360 px the reminder's drop-downs show their whole entries in both languages, inside the sheet.
TEST_F(TaskEditTest, ReminderDropDownsAreNeverCut) {
  showWindow();
  NewTaskOptions o;
  // A timed deadline with its reminder 30 minutes before, so the editor shows the timed form with
  // its days and lead drop-downs.
  o.deadline = local(2025, 6, 20, 18);
  o.reminderAt = local(2025, 6, 20, 17, 30);
  const Task t = create("Report", o);
  for (const char* language : {"en", "zh"}) {
    SCOPED_TRACE(language);
    setLanguage(language);
    TaskEditSheet* editor = openEditor(task(t.id));
    ASSERT_TRUE(editor);
    for (const char* name : {"reminderDays", "reminderLead"}) {
      QComboBox* c = combo(editor, name);
      ASSERT_TRUE(c) << name;
      // Widths are only final once layout has run on the visible sheet, so the test waits for that
      // first.
      ASSERT_TRUE(waitUntil([&] { return c->isVisible() && c->width() > 0; }));
      // A width below sizeHint would mean the current entry's text is cut.
      EXPECT_GE(c->width(), c->sizeHint().width()) << name << ": " << c->currentText().toStdString();
      // The drop-down's rectangle is mapped into editor coordinates, so its right edge can be
      // checked against the sheet's width.
      const QRect inSheet(c->mapTo(editor, QPoint(0, 0)), c->size());
      EXPECT_LE(inSheet.right(), editor->width()) << name;
    }
    // Escape closes without saving, so each language starts from the same stored task.
    QTest::keyClick(editor->titleField(), Qt::Key_Escape);
    ASSERT_TRUE(noSheetOpen());
  }
}

TEST_F(TaskEditTest, EstimateGoesFromNotSetUpAndBack) {
  // Built directly, with no task, parent or edit mode and no host window, so no sheet or animation
  // is involved.
  TaskEditSheet editor(*registry, std::nullopt, std::nullopt, std::nullopt);
  auto* minus = editor.findChild<QPushButton*>("estimateMinus");
  auto* plus = editor.findChild<QPushButton*>("estimatePlus");
  auto* value = editor.findChild<QLabel*>("estimateValue");
  // Minus stays disabled while no estimate is set, so the value can never go below not-set.
  EXPECT_FALSE(minus->isEnabled());
  EXPECT_EQ(value->text(), "未设置");  // the default language is Chinese
  plus->click();
  EXPECT_EQ(editor.estimate(), 1);
  plus->click();
  plus->click();
  EXPECT_EQ(editor.estimate(), 3);
  minus->click();
  minus->click();
  minus->click();
  // Stepping down from 1 returns to not-set, an empty value, instead of holding a zero.
  EXPECT_FALSE(editor.estimate());
  EXPECT_FALSE(minus->isEnabled());
}

TEST_F(TaskEditTest, ReminderDefaultsAndForms) {
  for (const char* zone : {"UTC", "America/Los_Angeles", "Asia/Shanghai"}) {
    SCOPED_TRACE(zone);
    test::ScopedTimeZone tz(zone);
    // A fresh editor for each zone, because the defaults depend on local wall-clock times.
    TaskEditSheet editor(*registry, std::nullopt, std::nullopt, std::nullopt);
    task_edit::Schedule allDay;
    allDay.deadline = date(2025, 6, 20);
    allDay.dateOnly = true;
    // A date-only pick with no reminder gets a default one at 09:00 local on the deadline day.
    editor.applySchedulePick(allDay);
    EXPECT_EQ(editor.schedule().reminder, local(2025, 6, 20, 9));
    task_edit::Schedule timed;
    timed.deadline = local(2025, 6, 20, 18);
    // A timed pick with no reminder defaults to 30 minutes before: 18:00 gives 17:30.
    editor.applySchedulePick(timed);
    EXPECT_EQ(editor.schedule().reminder, local(2025, 6, 20, 17, 30));

    struct Case {
      task_edit::Schedule s;
      task_edit::ReminderForm form;
      // Only checked when the form isn't Custom; -1 marks a value the case doesn't expect.
      int days, hour, minutes;
    };
    const auto sched = [](QDateTime deadline, bool dateOnly, QDateTime reminder) {
      task_edit::Schedule s;
      s.deadline = deadline;
      s.dateOnly = dateOnly;
      s.reminder = reminder;
      return s;
    };
    using F = task_edit::ReminderForm;
    // Traced cases: for a date-only deadline on the 20th, 12:00 on the 17th is 3 days before at
    // hour 12, while 09:30 on the day and 09:00 the day after both fall back to Custom. For a
    // timed 18:00 deadline, 16:00 on the 19th is 1 day plus 120 minutes before, while 17:15 and a
    // reminder after the deadline fall back to Custom.
    const Case cases[] = {
        {sched(date(2025, 6, 20), true, local(2025, 6, 20, 9, 30)), F::Custom, -1, -1, -1},
        {sched(date(2025, 6, 20), true, local(2025, 6, 17, 12)), F::DateOnlyRows, 3, 12, -1},
        {sched(date(2025, 6, 20), true, local(2025, 6, 21, 9)), F::Custom, -1, -1, -1},
        {sched(local(2025, 6, 20, 18), false, local(2025, 6, 20, 17, 15)), F::Custom, -1, -1, -1},
        {sched(local(2025, 6, 20, 18), false, local(2025, 6, 19, 16)), F::TimedRows, 1, -1, 120},
        {sched(local(2025, 6, 20, 18), false, local(2025, 6, 20, 19)), F::Custom, -1, -1, -1},
    };
    for (const auto& c : cases) {
      const auto v = task_edit::reminderView(c.s);
      // Prints the reminder time when the chosen form is wrong.
      EXPECT_EQ(v.form, c.form) << c.s.reminder->toString().toStdString();
      if (c.form == F::Custom) continue;
      EXPECT_EQ(v.days, c.days);
      EXPECT_EQ(v.hour, c.hour);
      EXPECT_EQ(v.minutes, c.minutes);
    }
  }
}

TEST_F(TaskEditTest, ThreeDaysBeforeShowsItsOwnEntry) {
  NewTaskOptions o;
  o.deadline = date(2025, 6, 20);
  o.deadlineIsDateOnly = true;
  o.reminderAt = local(2025, 6, 17, 12);
  const Task t = create("pay rent", o);
  TaskEditSheet editor(*registry, t, std::nullopt, std::nullopt);
  auto* days = combo(&editor, "reminderDays");
  ASSERT_TRUE(days);
  // The stored reminder, 3 days before at 12:00, selects its own entry instead of falling back to
  // a custom one.
  EXPECT_EQ(days->currentData().toInt(), 3);
  EXPECT_EQ(days->currentText(), registry->stringsProvider()->reminderDaysNBefore(3));
  // The days drop-down holds exactly six entries for this reminder.
  EXPECT_EQ(days->count(), 6);
  EXPECT_EQ(combo(&editor, "reminderHour")->currentText(), "12:00");
  // One day before keeps the hour.
  days->activated(days->findData(1));
  EXPECT_EQ(editor.schedule().reminder, local(2025, 6, 19, 12));
}

TEST_F(TaskEditTest, ClearingTheScheduleKeepsTheReminder) {
  NewTaskOptions o;
  o.deadline = local(2025, 6, 20, 18);
  o.reminderAt = local(2025, 6, 20, 17, 30);
  o.repeatType = QString("daily");
  const Task t = create("review", o);
  // A repeating task edited as this occurrence only, so the schedule's repeat can be cleared for
  // it.
  TaskEditSheet editor(*registry, t, std::nullopt, RepeatEditMode::thisInstance);
  auto* clear = editor.findChild<QToolButton*>("scheduleClear");
  // The clear button shows only while there is a schedule to clear.
  ASSERT_FALSE(clear->isHidden());
  clear->click();
  EXPECT_FALSE(editor.schedule().deadline);
  EXPECT_FALSE(editor.schedule().repeatType);
  // The deadline and the repeat go, but the reminder keeps its exact instant.
  EXPECT_EQ(editor.schedule().reminder, o.reminderAt);
  // With no deadline left, the reminder shows as an absolute date and time in its own drop-down.
  auto* noDeadline = combo(&editor, "reminderNoDeadline");
  ASSERT_TRUE(noDeadline);
  EXPECT_EQ(noDeadline->currentText(), "06/20 17:30");
  EXPECT_TRUE(clear->isHidden());
}

TEST_F(TaskEditTest, RepeatScopeChoice) {
  showWindow();
  NewTaskOptions o;
  o.repeatType = QString("daily");
  // Creating with a repeat type yields an occurrence linked to a template through
  // repeatTemplateId, which is used below.
  const Task occurrence = create("stretch", o);

  // Dismissed: no editor.
  detach(showTaskEditSheet(&window, *registry, occurrence));
  ASSERT_TRUE(openSheet());
  ASSERT_TRUE(window.findChild<QWidget*>("editScopeSheet"));
  // Escape goes to whatever has focus, or to the window if nothing does.
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Escape);
  ASSERT_TRUE(noSheetOpen());
  // Lets any pending work run, so a late editor would be caught by the next check.
  test::drainEvents();
  EXPECT_FALSE(window.findChild<TaskEditSheet*>());

  // The series, renamed from its first day on: the visible occurrence follows.
  detach(showTaskEditSheet(&window, *registry, occurrence));
  ASSERT_TRUE(openSheet());
  window.findChild<QPushButton*>("editScopeSeries")->click();
  TaskEditSheet* editor = nullptr;
  // The scope sheet may still be sliding away, so the editor is found by waiting for a fully open,
  // non-closing sheet.
  editor = openedEditor();
  ASSERT_TRUE(editor);
  editor->titleField()->setText("long stretch");
  await(editor->save());
  EXPECT_EQ(task(occurrence.id).title, "long stretch");
  ASSERT_TRUE(noSheetOpen());

  // Without its template the series choice edits the occurrence alone.
  TaskPatch gone;
  // A soft delete of the template through deletedAt.
  gone.deletedAt = clock.now();
  await(tasks().update(*occurrence.repeatTemplateId, gone));
  detach(showTaskEditSheet(&window, *registry, task(occurrence.id)));
  ASSERT_TRUE(openSheet());
  // The series choice is still offered, but with no live template it falls back to editing this
  // occurrence.
  window.findChild<QPushButton*>("editScopeSeries")->click();
  editor = openedEditor();
  ASSERT_TRUE(editor);
  editor->titleField()->setText("just today");
  await(editor->save());
  EXPECT_EQ(task(occurrence.id).title, "just today");
}

TEST_F(TaskEditTest, KeyboardSavesAndCloses) {
  showWindow();
  TaskEditSheet* editor = openEditor();
  ASSERT_TRUE(editor);
  // The default language is Chinese, so the save button shows the Chinese label.
  EXPECT_EQ(editor->findChild<QPushButton*>("editorSave")->text(), "埋下");
  QTest::keyClicks(editor->titleField(), "  ");
  // A title of spaces only counts as blank, so Return neither saves nor closes.
  QTest::keyClick(editor->titleField(), Qt::Key_Return);  // blank: nothing happens
  test::drainEvents();
  EXPECT_TRUE(openSheet());
  QTest::keyClicks(editor->titleField(), "draft");
  QTest::keyClick(editor->titleField(), Qt::Key_Escape);  // closes without saving
  ASSERT_TRUE(noSheetOpen());
  EXPECT_TRUE(active().isEmpty());

  const Task parent = create("trip");
  // A new task with a parent id is saved as a subtask of that parent.
  editor = openEditor(std::nullopt, parent.id);
  ASSERT_TRUE(editor);
  editor->titleField()->setText("passport");
  auto* notes = editor->findChild<QPlainTextEdit*>("editorNotes");
  notes->setFocus();
  QTest::keyClicks(notes, "renew");
  // In the notes, a plain Return inserts a line break; Ctrl+Return is what saves.
  QTest::keyClick(notes, Qt::Key_Return);  // a line break
  QTest::keyClick(notes, Qt::Key_Return, Qt::ControlModifier);
  ASSERT_TRUE(noSheetOpen());
  const auto kids = await(tasks().activeChildrenOf(parent.id));
  ASSERT_EQ(kids.size(), 1);
  EXPECT_EQ(kids.first().title, "passport");
  EXPECT_FALSE(kids.first().tags);
  // The stored notes are exactly "renew"; the line break typed after it isn't kept.
  EXPECT_EQ(kids.first().notes, QString("renew"));
}

TEST_F(TaskEditTest, Screenshots) {
  showWindow();
  NewTaskOptions o;
  o.deadline = date(2025, 6, 20);
  o.deadlineIsDateOnly = true;
  o.reminderAt = local(2025, 6, 17, 12);
  o.repeatType = QString("weekly");
  o.repeatConfig = RepeatConfig{QList<int>{1, 3, 5}, std::nullopt, std::nullopt};
  o.repeatCount = 12;
  o.notes = QString("Bring the slides and the quarterly numbers.");
  o.estimatedPomodoros = 3;
  const Task t = create("#work #review Quarterly report", o);
  for (const char* lang : {"en", "zh"}) {
    for (const char* mode : {"light", "dark"}) {
      setLanguage(lang);
      theme.setMode(QString::fromLatin1(mode), false);
      test::drainEvents();
      const QString suffix = QStringLiteral("_%1_%2.png").arg(QString::fromLatin1(lang), QString::fromLatin1(mode));
      // Built directly with thisInstance, so the repeating task opens without the scope choice and
      // the screenshot shows the editor itself.
      auto* sheet = new TaskEditSheet(*registry, task(t.id), std::nullopt, RepeatEditMode::thisInstance);
      // Captureless lambda coroutine: its arguments are copied into the coroutine frame, which
      // outlives the temporary lambda once the expression ends.
      detach([](QWidget* w, QWidget* c) -> QCoro::Task<> { co_await BottomSheet::show(w, c, {}); }(&window, sheet));
      ASSERT_TRUE(openSheet());
      // The file names end in a suffix such as "_en_dark.png", one per language and theme.
      EXPECT_TRUE(window.grab().save(screensDir() + "/task_editor" + suffix));

      // Mirrors the task's schedule, so the repeat sheet shows the same weekly pattern and a count
      // of 12.
      schedule::ScheduleInput in;
      in.deadline = o.deadline;
      in.deadlineIsDateOnly = true;
      in.repeatType = o.repeatType;
      in.repeatConfig = o.repeatConfig;
      in.repeatCount = 12;
      detach([](QWidget* w, schedule::ScheduleInput i, std::shared_ptr<const AppLocalizations> s) -> QCoro::Task<> {
        // A fixed today, the 18th, keeps the calendar in the screenshot the same on every run.
        co_await ScheduleSheet::show(w, i, s, QDate(2025, 6, 18));
      }(&window, in, registry->stringsProvider()));
      // The schedule sheet opens over the editor, so the test waits for that sheet to have fully
      // slid in.
      ASSERT_TRUE(waitUntil([&] {
        auto* schedule = window.findChild<ScheduleSheet*>();
        auto* sheet = schedule ? BottomSheet::of(schedule) : nullptr;
        return sheet && sheet->progress() >= 1.0;
      }));
      test::drainEvents();
      EXPECT_TRUE(window.grab().save(screensDir() + "/schedule_repeat" + suffix));
      // Closes every open sheet, the editor under the schedule sheet included, with an empty
      // result.
      for (auto* s : window.findChildren<BottomSheet*>()) s->close(QVariant());
      ASSERT_TRUE(noSheetOpen());

      detach([](QWidget* w, std::shared_ptr<const AppLocalizations> s) -> QCoro::Task<> {
        co_await ScheduleSheet::show(w, schedule::ScheduleInput{}, s, QDate(2025, 6, 18));
      }(&window, registry->stringsProvider()));
      ASSERT_TRUE(openSheet());
      // Unchecking all-day shows the timed form for the one-off screenshot.
      window.findChild<QCheckBox*>("scheduleAllDay")->setChecked(false);
      test::drainEvents();
      EXPECT_TRUE(window.grab().save(screensDir() + "/schedule_oneoff" + suffix));
      for (auto* s : window.findChildren<BottomSheet*>()) s->close(QVariant());
      ASSERT_TRUE(noSheetOpen());
      test::drainEvents();
    }
  }
}

}  // namespace
}  // namespace qm
