// Edits of one occurrence or of a whole series, and the ways an occurrence can leave its series.

#include "data/local/daos/task_dao.h"
#include "data/local/encoding.h"
#include "data/local/store_error.h"
#include "data/models/repeat_rules.h"
#include "support/await.h"
#include "support/task_fixtures.h"
#include "support/task_repository_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qm {
namespace {

using test::await;
using test::calendarDate;
using test::localTime;

const char* const kZones[] = {"UTC", "America/Los_Angeles", "Asia/Shanghai"};

class TaskSeriesEditTest : public test::TaskRepositoryFixture {
 protected:
  Task create(const QString& title, NewTaskOptions o) { return await(repo.create(title, o)); }
  Task daily(const QString& title, std::optional<QDateTime> deadline = std::nullopt, bool dateOnly = true,
             std::optional<QDateTime> reminder = std::nullopt) {
    NewTaskOptions o;
    o.repeatType = QStringLiteral("daily");
    o.deadline = deadline;
    o.deadlineIsDateOnly = dateOnly;
    o.reminderAt = reminder;
    return create(title, o);
  }
  // The open occurrences still in the series (a row made one-off has left it).
  QList<Task> open(const QString& templateId) {
    QList<Task> out;
    for (const auto& t : allRows())
      if (t.repeatTemplateId == templateId && !t.parentId && !t.deletedAt && !t.isCompleted &&
          repeat::isRepeating(t.repeatType))
        out << t;
    std::sort(out.begin(), out.end(),
              [](const Task& a, const Task& b) { return *a.repeatInstanceDate < *b.repeatInstanceDate; });
    return out;
  }
};

// "Edit this instance" changes that occurrence only: the next one is made from the template's title,
// notes, estimate, tags, time of day and reminder lead, on the date after the finished occurrence.
TEST_F(TaskSeriesEditTest, AnOccurrenceEditedAloneDoesNotShapeTheNextOne) {
  for (const char* zone : kZones) {
    SCOPED_TRACE(zone);
    test::ScopedTimeZone tz(zone);
    clock.set(localTime(2025, 3, 5, 7, 0));
    const Task first = daily("standup #team", localTime(2025, 3, 5, 9, 0), false, localTime(2025, 3, 5, 8, 30));
    TaskPatch edit;
    edit.title = QString("moved standup");
    edit.notes = QString("only today");
    edit.estimatedPomodoros = qint64(4);
    edit.tags = QString("team,once");
    edit.deadline = localTime(2025, 3, 5, 15, 0);
    edit.reminderAt = localTime(2025, 3, 5, 14, 0);
    await(repo.update(first.id, edit));
    await(repo.complete(first.id));

    const Task next = row(repeat::instanceId(*first.repeatTemplateId, calendarDate(2025, 3, 6)));
    EXPECT_EQ(next.title, "standup");
    EXPECT_FALSE(next.notes);
    EXPECT_FALSE(next.estimatedPomodoros);
    EXPECT_EQ(next.tags, QString("team"));
    EXPECT_EQ(next.deadline, localTime(2025, 3, 6, 9, 0));
    EXPECT_EQ(next.reminderAt, localTime(2025, 3, 6, 8, 30));
  }
}

// A series edit reaches the open occurrence dated on the template's own day, and each occurrence
// takes the new time of day and reminder on its own date (here across the daylight-saving change of
// 9 March in Los Angeles).
TEST_F(TaskSeriesEditTest, SeriesEditReachesTodaysOccurrenceAndRederivesTimes) {
  for (const char* zone : kZones) {
    SCOPED_TRACE(zone);
    test::ScopedTimeZone tz(zone);
    clock.set(localTime(2025, 3, 8, 7, 0));
    const Task first = daily("run", localTime(2025, 3, 8, 9, 0), false, localTime(2025, 3, 8, 8, 30));
    const QString tpl = *first.repeatTemplateId;
    await(repo.complete(first.id));
    const Task ninth = open(tpl).first();  // the occurrence of the 9th, after the clock change
    takeWrites();

    // What the editor writes in series mode: the template row, then its open occurrences.
    TaskPatch row;
    row.title = QString("long run");
    row.deadline = localTime(2025, 3, 8, 18, 0);
    row.deadlineIsDateOnly = false;
    row.reminderAt = localTime(2025, 3, 8, 17, 0);
    await(repo.update(tpl, row));
    TaskPatch series;
    series.title = QString("long run");
    await(repo.updateFutureInstances(tpl, series, this->row(tpl).deadline));
    EXPECT_EQ(takeWrites(), 2);
    const Task edited = this->row(ninth.id);
    EXPECT_EQ(edited.title, "long run");
    EXPECT_EQ(edited.deadline, localTime(2025, 3, 9, 18, 0));
    EXPECT_EQ(edited.reminderAt, localTime(2025, 3, 9, 17, 0));
    EXPECT_EQ(this->row(first.id).title, "run");  // completed: history stays as it was
  }
}

TEST_F(TaskSeriesEditTest, AllDaySeriesRenamedOnItsFirstDayRenamesTheVisibleTask) {
  for (const char* zone : kZones) {
    SCOPED_TRACE(zone);
    test::ScopedTimeZone tz(zone);
    clock.set(localTime(2025, 3, 5, 22, 0));
    const Task first = daily("read", std::nullopt, true, std::nullopt);
    const QString tpl = *first.repeatTemplateId;
    TaskPatch row;
    row.title = QString("read a chapter");
    row.reminderAt = localTime(2025, 3, 5, 9, 0);
    await(repo.update(tpl, row));
    TaskPatch series;
    series.title = QString("read a chapter");
    await(repo.updateFutureInstances(tpl, series, this->row(tpl).deadline));
    EXPECT_EQ(this->row(first.id).title, "read a chapter");
    EXPECT_EQ(this->row(first.id).reminderAt, localTime(2025, 3, 5, 9, 0));
    EXPECT_TRUE(this->row(first.id).deadlineIsDateOnly);
  }
}

// Deleting the one open occurrence, making it one-off or clearing its schedule keeps the series
// going; deleting the whole series does not.
TEST_F(TaskSeriesEditTest, TheLastOpenOccurrenceLeavingDoesNotEndTheSeries) {
  enum class Leave { Delete, OneOff, ClearSchedule };
  for (const Leave how : {Leave::Delete, Leave::OneOff, Leave::ClearSchedule}) {
    SCOPED_TRACE(static_cast<int>(how));
    clock.set(localTime(2025, 3, 5, 10, 0));
    const Task first = daily("water plants");
    const QString tpl = *first.repeatTemplateId;
    if (how == Leave::Delete) {
      await(repo.deleteTask(first.id));
    } else {
      TaskPatch p;
      p.repeatType = how == Leave::OneOff ? std::optional<QString>(QString("none")) : std::nullopt;
      p.repeatConfig = std::nullopt;
      if (how == Leave::ClearSchedule) {
        p.deadline = std::nullopt;
        p.deadlineIsDateOnly = false;
      }
      await(repo.update(first.id, p));
    }
    const QList<Task> left = open(tpl);
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.first().id, repeat::instanceId(tpl, calendarDate(2025, 3, 6)));
    EXPECT_EQ(left.first().title, "water plants");

    // The one-off no longer belongs to the series: a series edit leaves it alone.
    TaskPatch series;
    series.title = QString("renamed");
    await(repo.updateFutureInstances(tpl, series, calendarDate(2025, 3, 1)));
    if (how != Leave::Delete) {
      EXPECT_EQ(row(first.id).title, "water plants");
    }
    EXPECT_EQ(row(left.first().id).title, "renamed");
  }

  const Task other = daily("gone for good");
  await(repo.deleteRepeatSeries(*other.repeatTemplateId));
  EXPECT_TRUE(open(*other.repeatTemplateId).isEmpty());
}

TEST_F(TaskSeriesEditTest, DeletingOneOfTwoOpenOccurrencesAddsNone) {
  const Task first = daily("stretch");
  const QString tpl = *first.repeatTemplateId;
  await(repo.complete(first.id));
  await(repo.uncomplete(first.id));  // the 5th open again beside the 6th
  ASSERT_EQ(open(tpl).size(), 2);
  await(repo.deleteTask(first.id));
  EXPECT_EQ(open(tpl).size(), 1);
  EXPECT_EQ(open(tpl).first().repeatInstanceDate, calendarDate(2025, 3, 6));
}

TEST_F(TaskSeriesEditTest, EmptyTagsAreStoredAsNull) {
  const Task t = create("report #work", {});
  TaskPatch p;
  p.tags = QString("");
  await(repo.update(t.id, p));
  EXPECT_FALSE(row(t.id).tags.has_value());
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

using test::await;
using test::calendarDate;
using test::localTime;

class SeriesRulesTest : public test::TaskRepositoryFixture {
 protected:
  Task create(const QString& title, NewTaskOptions o) { return await(repo.create(title, o)); }
  QList<Task> openOccurrences(const QString& templateId) {
    QList<Task> out;
    for (const auto& t : allRows())
      if (t.repeatTemplateId == templateId && !t.parentId && !t.deletedAt && !t.isCompleted) out << t;
    return out;
  }
  bool everArmed(const QString& id) const {
    return std::any_of(reminders.calls.cbegin(), reminders.calls.cend(), [&](const auto& c) {
      return c.taskId == id && c.kind == test::RecordingReminders::Call::Schedule;
    });
  }
};

// The template of a series is the hidden carrier of its rule: renaming the series ("all future")
// writes it, and its reminder must never be armed, before or after the occurrence is completed.
TEST_F(SeriesRulesTest, ATemplateIsNeverArmedAsAReminder) {
  clock.set(localTime(2025, 3, 5, 12, 0));
  NewTaskOptions o;
  o.repeatType = QStringLiteral("daily");
  o.deadline = calendarDate(2025, 3, 6);
  o.deadlineIsDateOnly = true;
  o.reminderAt = localTime(2025, 3, 6, 9, 0);
  const Task first = create(QStringLiteral("Water plants"), o);
  const QString templateId = *first.repeatTemplateId;
  TaskPatch rename;
  rename.title = QStringLiteral("Water the plants");
  await(repo.updateSeries(templateId, rename, templateId, rename, first.repeatInstanceDate));
  EXPECT_EQ(row(first.id).title, "Water the plants");
  EXPECT_TRUE(everArmed(first.id));
  await(repo.complete(first.id));

  EXPECT_FALSE(everArmed(templateId));
  await(repo.update(templateId, rename));  // a direct write of the template row too
  EXPECT_FALSE(everArmed(templateId));
}

// A rule whose end date lies before its first date is refused with a clear error and writes nothing:
// weekly on Monday until Wednesday 18 June 2025, created that Wednesday, would otherwise start on the
// 23rd, after its end. An end on the first date itself is fine.
TEST_F(SeriesRulesTest, AnEndDateBeforeTheFirstDateIsRefused) {
  clock.set(localTime(2025, 6, 18, 10, 0));
  struct Case {
    const char* name;
    QList<int> days;
    QDate end;
    bool accepted;
  };
  const Case cases[] = {
      {"weekly on Monday, ending the Wednesday before", {1}, QDate(2025, 6, 18), false},
      {"weekly on Monday, ending on that Monday", {1}, QDate(2025, 6, 23), true},
      {"weekly on Wednesday, ending that day", {3}, QDate(2025, 6, 18), true},
      {"weekly on Wednesday, ending the day before", {3}, QDate(2025, 6, 17), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int rowsBefore = int(allRows().size());
    NewTaskOptions o;
    o.repeatType = QStringLiteral("weekly");
    o.repeatConfig = RepeatConfig{c.days, std::nullopt, std::nullopt};
    o.repeatEndDate = encoding::dateToInstant(c.end);
    if (c.accepted) {
      const Task first = create(QStringLiteral("Review"), o);
      EXPECT_LE(*first.repeatInstanceDate, *o.repeatEndDate);
    } else {
      try {
        create(QStringLiteral("Review"), o);
        ADD_FAILURE() << "accepted";
      } catch (const ValidationError& e) {
        EXPECT_EQ(e.column(), "repeat_end_date");
        EXPECT_TRUE(e.message().contains(c.end.toString(Qt::ISODate))) << e.message().toStdString();
      }
      EXPECT_EQ(allRows().size(), rowsBefore);
    }
  }

  // An edit that would end a series before its first date is refused, and the row keeps its rule.
  NewTaskOptions o;
  o.repeatType = QStringLiteral("daily");
  const Task daily = create(QStringLiteral("Stretch"), o);
  TaskPatch early;
  early.repeatEndDate = calendarDate(2025, 6, 1);
  EXPECT_THROW(await(repo.update(*daily.repeatTemplateId, early)), ValidationError);
  EXPECT_FALSE(row(*daily.repeatTemplateId).repeatEndDate);
}

// Deleting the only open occurrence of a series makes the next one (the series must go on); undoing
// the delete puts the list back as it was: the deleted occurrence open again, the generated one gone
// with its reminder. Completing the restored one then makes that next date again, with its subtasks,
// also when the withdrawn occurrence had been uploaded (and so could only be marked deleted): its id is
// derived from the date, and the series must not end there.
TEST_F(SeriesRulesTest, UndoingTheDeleteOfTheOnlyOpenOccurrenceLeavesOneOpenOccurrence) {
  for (const bool uploaded : {false, true}) {
    SCOPED_TRACE(uploaded ? "uploaded before the undo" : "never uploaded");
    clock.set(localTime(2025, 3, 5, 7, 0));
    NewTaskOptions o;
    o.repeatType = QStringLiteral("daily");
    o.deadline = calendarDate(2025, 3, 5);
    o.deadlineIsDateOnly = true;
    o.reminderAt = localTime(2025, 3, 5, 9, 0);
    const Task first = create(QStringLiteral("Journal"), o);
    const QString templateId = *first.repeatTemplateId;
    NewTaskOptions sub;
    sub.parentId = first.id;
    await(repo.create(QStringLiteral("Three lines"), sub));

    const DeletedTasks deleted = await(repo.deleteForUndo(first.id));
    ASSERT_EQ(deleted.generated.size(), 2);  // the occurrence and its subtask's copy
    const QString generated = openOccurrences(templateId).value(0).id;
    ASSERT_EQ(openOccurrences(templateId).size(), 1);
    EXPECT_NE(generated, first.id);
    if (uploaded) {
      TaskDao dao(db);
      TaskPatch synced;
      synced.syncedAt = clock.now();
      for (const QString& id : deleted.generated) await(dao.partialUpdate(id, synced));
    }

    await(repo.undoDelete(deleted));
    const QList<Task> open = openOccurrences(templateId);
    ASSERT_EQ(open.size(), 1);
    EXPECT_EQ(open.first().id, first.id);
    // Never uploaded: gone; uploaded: marked deleted, so other devices learn of it.
    if (uploaded) {
      EXPECT_TRUE(row(generated).deletedAt);
    } else {
      EXPECT_FALSE(find(generated));
    }
    EXPECT_EQ(reminders.lastFor(generated)->kind, test::RecordingReminders::Call::Cancel);
    EXPECT_EQ(reminders.lastFor(first.id)->kind, test::RecordingReminders::Call::Schedule);

    await(repo.completeWithChildren(first.id));
    const QList<Task> next = openOccurrences(templateId);
    ASSERT_EQ(next.size(), 1);
    EXPECT_EQ(next.first().id, generated);
    const Task revived = row(generated);
    EXPECT_FALSE(revived.deletedAt);
    EXPECT_FALSE(revived.syncedAt);  // to be uploaded again
    EXPECT_EQ(reminders.lastFor(generated)->kind, test::RecordingReminders::Call::Schedule);
    const QList<Task> kids = await(repo.activeChildrenOf(generated));
    ASSERT_EQ(kids.size(), 1);
    EXPECT_EQ(kids.first().title, QStringLiteral("Three lines"));
  }
}

}  // namespace
}  // namespace qm
