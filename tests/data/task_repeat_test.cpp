/*
 * Tests repeating tasks through the repository fixture. Creating a rule stores a hidden template
 * row plus its first occurrence. Completing an occurrence generates the next one, whose id is
 * derived from the template id and the occurrence date. The fixture helpers create rules and
 * subtasks, list a rule's live top-level occurrences, and complete an occurrence and then look up
 * the one expected for a given date. Cases run under several time zones with a settable clock and
 * cover dates per repeat type, end dates and counts, reminder carry-over, subtask copies,
 * regeneration, series-wide edits and deletes; write counts are read with takeWrites after
 * discarding earlier ones.
 */
#include "data/local/encoding.h"
#include "data/local/store_error.h"
#include "data/models/repeat_rules.h"
#include "support/await.h"
#include "support/task_fixtures.h"
#include "support/task_repository_fixture.h"

#include <QUuid>

#include <gtest/gtest.h>

namespace qm {
namespace {

using test::await;
using test::calendarDate;
using test::localTime;

// UTC plus one zone west and one east of it, so a late-evening or early-morning local time falls
// on a different UTC date in at least one of them.
const char* const kZones[] = {"UTC", "America/Los_Angeles", "Asia/Shanghai"};

class TaskRepeatTest : public test::TaskRepositoryFixture {
 protected:
  // Awaits the repository call, so a ValidationError from create reaches the caller directly,
  // which is what the EXPECT_THROW checks further down rely on.
  Task create(const QString& title, NewTaskOptions o) { return await(repo.create(title, o)); }
  // Every rule made here is titled "rule". Only the days part of RepeatConfig is filled; without
  // days no config is passed at all, and the repository's default applies (the weekly case without
  // days expects the creation weekday again a week later).
  Task repeating(const QString& type, std::optional<QList<int>> days = std::nullopt) {
    NewTaskOptions o;
    o.repeatType = type;
    if (days) o.repeatConfig = RepeatConfig{days, std::nullopt, std::nullopt};
    return create("rule", o);
  }
  Task subtaskOf(const QString& parentId, const QString& title) {
    NewTaskOptions o;
    o.parentId = parentId;
    return create(title, o);
  }
  // The live occurrences of a rule, subtask copies left out, earliest first.
  QList<Task> occurrences(const QString& templateId) {
    QList<Task> out;
    for (const auto& t : allRows())
      if (t.repeatTemplateId == templateId && !t.parentId && !t.deletedAt) out << t;
    // The comparator dereferences repeatInstanceDate, so every row matched above is expected to
    // carry one.
    std::sort(out.begin(), out.end(),
              [](const Task& a, const Task& b) { return *a.repeatInstanceDate < *b.repeatInstanceDate; });
    return out;
  }
  // Completes the occurrence and returns the one generated for `date`.
  std::optional<Task> completeExpecting(const Task& occurrence, const QDateTime& date) {
    await(repo.complete(occurrence.id));
    // Looks up the exact derived id rather than the latest occurrence, so a nullopt means nothing
    // was generated for that particular date, even if some other date was.
    return find(repeat::instanceId(*occurrence.repeatTemplateId, date));
  }
};

// Each case checks the occurrence made at creation, then completes the current one and expects the
// next listed date, in each of the three zones.
TEST_F(TaskRepeatTest, OccurrenceDatesForEveryTypeInSeveralZones) {
  struct Case {
    const char* type;
    std::optional<QList<int>> days;
    QDate createdOn;
    QList<QDate> dates;  // first occurrence, then one per completion
  };
  // Weekday numbers run Monday = 1, as 2025-03-05 is a Wednesday: days {1,3,5} give Wed 5th, Fri
  // 7th, Mon 10th. A monthly day that a month lacks is clamped (31 → 30 June), and without days
  // the clamped day carries forward (Jan 31 → Feb 28 → Mar 28). Yearly from Feb 29 moves to Mar 1
  // and stays there.
  const Case cases[] = {
      {"daily", std::nullopt, {2025, 3, 5}, {{2025, 3, 5}, {2025, 3, 6}, {2025, 3, 7}}},
      {"weekly", QList<int>{1, 3, 5}, {2025, 3, 5}, {{2025, 3, 5}, {2025, 3, 7}, {2025, 3, 10}}},
      {"weekly", QList<int>{1}, {2025, 3, 5}, {{2025, 3, 10}, {2025, 3, 17}}},
      {"weekly", std::nullopt, {2025, 3, 5}, {{2025, 3, 5}, {2025, 3, 12}}},
      {"monthly", QList<int>{31}, {2025, 4, 10}, {{2025, 5, 31}, {2025, 6, 30}, {2025, 7, 31}}},
      {"monthly", QList<int>{31}, {2025, 1, 31}, {{2025, 1, 31}, {2025, 2, 28}, {2025, 3, 31}}},
      {"monthly", QList<int>{5, 20}, {2025, 3, 6}, {{2025, 3, 20}, {2025, 4, 5}, {2025, 4, 20}}},
      {"monthly", std::nullopt, {2025, 1, 31}, {{2025, 1, 31}, {2025, 2, 28}, {2025, 3, 28}}},
      {"monthly", std::nullopt, {2024, 1, 31}, {{2024, 1, 31}, {2024, 2, 29}, {2024, 3, 29}}},
      {"yearly", std::nullopt, {2024, 2, 29}, {{2024, 2, 29}, {2025, 3, 1}, {2026, 3, 1}}},
      {"yearly_lunar", std::nullopt, {2024, 2, 29}, {{2024, 2, 29}, {2025, 3, 1}}},
  };
  for (const char* zone : kZones) {
    test::ScopedTimeZone tz(zone);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(zone) + " " + c.type + " from " + c.createdOn.toString(Qt::ISODate).toStdString());
      // Late in the local day, where zones east and west of UTC disagree about the UTC date.
      clock.set(QDateTime(c.createdOn, QTime(23, 30), Qt::LocalTime));
      Task occurrence = repeating(QString::fromLatin1(c.type), c.days);
      for (qsizetype k = 0; k < c.dates.size(); ++k) {
        // The expected deadline is the calendar date encoded as an instant, the same encoding
        // repeatInstanceDate is read back with below.
        const QDateTime date = encoding::dateToInstant(c.dates[k]);
        if (k > 0) {
          const auto next = completeExpecting(occurrence, date);
          ASSERT_TRUE(next.has_value()) << "no occurrence on " << c.dates[k].toString(Qt::ISODate).toStdString();
          occurrence = *next;
        }
        EXPECT_EQ(encoding::instantToDate(*occurrence.repeatInstanceDate), c.dates[k]);
        EXPECT_EQ(occurrence.deadline, date);
        EXPECT_TRUE(occurrence.deadlineIsDateOnly);  // a calendar date, read the same in every zone
        EXPECT_FALSE(occurrence.isCompleted);
        EXPECT_FALSE(occurrence.isTemplate);
      }
    }
  }
}

// One create stores two rows, the template and the first occurrence, yet is expected to announce a
// single write.
TEST_F(TaskRepeatTest, CreatingStoresAHiddenTemplateAndItsFirstOccurrence) {
  NewTaskOptions o;
  o.repeatType = "weekly";
  o.repeatConfig = RepeatConfig{QList<int>{1, 3, 5}, std::nullopt, std::nullopt};
  o.notes = "notes";
  // The hashtag is split from the title and lowercased into the tags column, as it is for plain
  // tasks.
  const Task first = create("Gym #Health", o);
  const Task tpl = row(*first.repeatTemplateId);
  EXPECT_TRUE(tpl.isTemplate);
  EXPECT_EQ(tpl.sortOrder, 0);
  // The config is stored as JSON text, with the unset lunar fields written as null rather than
  // omitted.
  EXPECT_EQ(tpl.repeatConfig, QString(R"({"days":[1,3,5],"lunarMonth":null,"lunarDay":null})"));
  EXPECT_EQ(first.title, "Gym");
  EXPECT_EQ(first.tags, QString("health"));
  EXPECT_EQ(first.notes, QString("notes"));
  EXPECT_EQ(first.repeatConfig, tpl.repeatConfig);
  // The instance id is derived from the template id and the date, the same on every device.
  EXPECT_EQ(first.id, QUuid::createUuidV5(QUuid(QStringLiteral("6ba7b811-9dad-11d1-80b4-00c04fd430c8")),
                                          tpl.id + "|2025-03-05T00:00:00.000Z")
                          .toString(QUuid::WithoutBraces));
  // Read after the create only, so the single event covers both rows.
  EXPECT_EQ(takeWrites(), 1);
  EXPECT_TRUE(await(repo.getAllActive()).size() == 1);  // the template is never listed
}

// A timed rule moves the deadline to the new date at the same local time and keeps the reminder 30
// minutes ahead of it.
TEST_F(TaskRepeatTest, TimedDeadlinesKeepTimeOfDayAndReminderLeadTime) {
  for (const char* zone : kZones) {
    SCOPED_TRACE(zone);
    test::ScopedTimeZone tz(zone);
    clock.set(localTime(2025, 3, 5, 7, 0));
    NewTaskOptions o;
    o.repeatType = "daily";
    o.deadline = localTime(2025, 3, 5, 9, 0);
    o.reminderAt = localTime(2025, 3, 5, 8, 30);
    const Task first = create("standup", o);
    EXPECT_EQ(first.reminderAt, o.reminderAt);
    EXPECT_EQ(encoding::instantToDate(*first.repeatInstanceDate), QDate(2025, 3, 5));

    // Completion happens on the 5th at 07:00 local, the deadline's own day.
    const auto next = completeExpecting(first, calendarDate(2025, 3, 6));
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->deadline, localTime(2025, 3, 6, 9, 0));
    EXPECT_FALSE(next->deadlineIsDateOnly);
    EXPECT_EQ(next->reminderAt, localTime(2025, 3, 6, 8, 30));
    // The generated occurrence gets its reminder scheduled, not merely stored.
    EXPECT_EQ(reminders.lastFor(next->id)->kind, test::RecordingReminders::Call::Schedule);
  }
}

// The end date is a calendar date: its last day is generated in every zone, also when the
// completion happens in the evening west of UTC (already the next day in UTC) or in the morning east
// of it (still the day before in UTC).
TEST_F(TaskRepeatTest, TheEndDateKeepsItsLastDayInEveryZone) {
  for (const char* zone : kZones) {
    // Times of day that shift the UTC date: 01:30 in Shanghai is still the previous day in UTC,
    // while 18:30 or 23:30 in Los Angeles is already the next one (18:30 PDT on the 9th is 01:30
    // UTC on the 10th).
    for (const int hour : {1, 18, 23}) {
      SCOPED_TRACE(std::string(zone) + " at " + std::to_string(hour) + ":00");
      test::ScopedTimeZone tz(zone);
      clock.set(localTime(2025, 3, 9, 8, 0));
      NewTaskOptions o;
      o.repeatType = "daily";
      o.deadline = QDateTime(QDate(2025, 3, 9), QTime(0, 0), Qt::UTC);  // a picked date: its own fields count
      o.deadlineIsDateOnly = true;
      o.repeatEndDate = calendarDate(2025, 3, 10);  // stored as the schedule sheet stores it
      const Task ninth = create("until the 10th", o);
      const QString tpl = *ninth.repeatTemplateId;

      // The first completion happens on the 9th, which must still generate the 10th, the end date
      // itself.
      clock.set(localTime(2025, 3, 9, hour, 30));
      const auto tenth = completeExpecting(ninth, calendarDate(2025, 3, 10));
      ASSERT_TRUE(tenth.has_value());
      // Completing the 10th at the same hour the next day is where the series must stop.
      clock.set(localTime(2025, 3, 10, hour, 30));
      await(repo.complete(tenth->id));
      EXPECT_EQ(occurrences(tpl).size(), 2);  // no 11th
    }
  }
}

// A date-only rule's reminder keeps its wall-clock time and its day offset from the deadline's date,
// across a daylight-saving change too (9 March 2025 in Los Angeles).
TEST_F(TaskRepeatTest, ADateOnlyReminderKeepsItsWallClockTime) {
  // The offsets stay in wall-clock terms: 09:00 PST on the 8th is 17:00 UTC, but 09:00 PDT on the
  // 9th is 16:00 UTC, only 23 hours later, so a fixed-duration shift would land an hour off in Los
  // Angeles.
  struct Case {
    int reminderDay;  // of March, the deadline being the 8th
    int reminderHour;
  };
  // One reminder on the deadline's day in the morning, one the evening before.
  const Case cases[] = {{8, 9}, {7, 20}};
  for (const char* zone : kZones) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(zone) + " reminder on the " + std::to_string(c.reminderDay));
      test::ScopedTimeZone tz(zone);
      clock.set(localTime(2025, 3, 7, 8, 0));
      NewTaskOptions o;
      o.repeatType = "daily";
      o.deadline = QDateTime(QDate(2025, 3, 8), QTime(0, 0), Qt::UTC);
      o.deadlineIsDateOnly = true;
      o.reminderAt = localTime(2025, 3, c.reminderDay, c.reminderHour);
      const Task eighth = create("water plants", o);
      EXPECT_EQ(eighth.reminderAt, o.reminderAt);
      const auto ninth = completeExpecting(eighth, calendarDate(2025, 3, 9));
      ASSERT_TRUE(ninth.has_value());
      EXPECT_EQ(ninth->reminderAt, localTime(2025, 3, c.reminderDay + 1, c.reminderHour));
      const auto tenth = completeExpecting(*ninth, calendarDate(2025, 3, 10));
      ASSERT_TRUE(tenth.has_value());
      EXPECT_EQ(tenth->reminderAt, localTime(2025, 3, c.reminderDay + 2, c.reminderHour));
    }
  }
}

// Dates past 9999-12-31 have no text form: a series stops there, and such a date is refused at input.
TEST_F(TaskRepeatTest, ASeriesStopsAtTheLastSupportedDate) {
  NewTaskOptions o;
  o.repeatType = "daily";
  o.deadline = QDateTime(QDate(9999, 12, 31), QTime(0, 0), Qt::UTC);
  o.deadlineIsDateOnly = true;
  // A daily rule whose first occurrence already sits on the last supported day.
  const Task last = create("forever", o);
  await(repo.complete(last.id));
  EXPECT_TRUE(row(last.id).isCompleted);
  // Completion succeeds, but no occurrence for the following day is generated.
  EXPECT_EQ(occurrences(*last.repeatTemplateId).size(), 1);

  const QList<Task> before = allRows();
  for (const QDateTime& bad :
       {QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC), QDateTime(QDate(-1, 12, 31), QTime(12, 0), Qt::UTC)}) {
    NewTaskOptions b;
    b.deadline = bad;
    // Both the plain deadline and the repeat end date go through the same range check.
    EXPECT_THROW(create("too far", b), ValidationError);
    NewTaskOptions r;
    r.repeatType = "daily";
    r.repeatEndDate = bad;
    EXPECT_THROW(create("too far", r), ValidationError);
  }
  // The refusals leave every row untouched, so validation runs before any write.
  EXPECT_EQ(allRows(), before);
}

// Completing again, whether directly or after reopening, must neither duplicate the next
// occurrence nor its subtask copy, nor overwrite the edits made to it.
TEST_F(TaskRepeatTest, GeneratingIsIdempotent) {
  struct Case {
    const char* name;
    bool reopenBetween;
  };
  for (const auto& c : {Case{"complete twice", false}, Case{"complete, reopen, complete", true}}) {
    SCOPED_TRACE(c.name);
    const Task first = repeating("daily");
    subtaskOf(first.id, "step");  // its copy shares the next occurrence's date
    await(repo.complete(first.id));
    const Task next = occurrences(*first.repeatTemplateId).last();
    await(repo.update(next.id, [] {
      TaskPatch p;
      p.title = QString("edited");
      return p;
    }()));
    if (c.reopenBetween) await(repo.uncomplete(first.id));
    await(repo.complete(first.id));

    const QList<Task> all = occurrences(*first.repeatTemplateId);
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all.last().id, next.id);
    EXPECT_EQ(all.last().title, "edited");  // the existing occurrence is left as it is
    int copies = 0;
    // Adds the comparison result as 0 or 1 to count the copies under the next occurrence.
    for (const auto& t : allRows()) copies += t.parentId == next.id;
    EXPECT_EQ(copies, 1);
  }
}

// Copies are made for the whole subtask tree, each level parented to the copy above it. Deleted
// subtasks are left out, and completed ones start open again.
TEST_F(TaskRepeatTest, SubtasksAreCopiedAtEveryDepth) {
  test::ScopedTimeZone tz("America/Los_Angeles");
  clock.set(localTime(2025, 3, 5, 7, 0));
  const Task first = repeating("daily");
  NewTaskOptions timed;
  timed.parentId = first.id;
  timed.deadline = localTime(2025, 3, 5, 14, 0);
  timed.reminderAt = localTime(2025, 3, 5, 13, 0);
  const Task child = create("child", timed);
  const Task grandchild = subtaskOf(child.id, "grandchild");
  const Task greatGrandchild = subtaskOf(grandchild.id, "great-grandchild");
  // Deleted before generation; the last check confirms no copy of it exists.
  const Task removed = subtaskOf(first.id, "removed");
  await(repo.deleteTask(removed.id));
  // Completed beforehand to show that its copy resets to open.
  await(repo.complete(child.id));

  const auto next = completeExpecting(first, calendarDate(2025, 3, 6));
  ASSERT_TRUE(next.has_value());
  // Copy ids chain: each is derived from its new parent's id and its source's id, so the
  // grandchild copy depends on the child copy's id.
  const QString childCopy = repeat::subtaskCopyId(next->id, child.id);
  const QString grandchildCopy = repeat::subtaskCopyId(childCopy, grandchild.id);
  const QString greatCopy = repeat::subtaskCopyId(grandchildCopy, greatGrandchild.id);
  struct Expect {
    QString id;
    QString parent;
    QString title;
  };
  for (const auto& e : {Expect{childCopy, next->id, "child"}, Expect{grandchildCopy, childCopy, "grandchild"},
                        Expect{greatCopy, grandchildCopy, "great-grandchild"}}) {
    SCOPED_TRACE(e.title.toStdString());
    const Task copy = row(e.id);
    EXPECT_EQ(copy.parentId, e.parent);
    EXPECT_EQ(copy.title, e.title);
    EXPECT_FALSE(copy.isCompleted);  // the finished subtask starts open again
    // Copies share the template id and instance date but do not repeat on their own. The parentId
    // filter in occurrences is what keeps them out of the occurrence list.
    EXPECT_EQ(copy.repeatType, QString("none"));
    EXPECT_EQ(copy.repeatTemplateId, first.repeatTemplateId);
    EXPECT_EQ(copy.repeatInstanceDate, calendarDate(2025, 3, 6));
    EXPECT_FALSE(copy.tags);
  }
  // A timed subtask keeps its time of day and its reminder's lead time on the new date.
  EXPECT_EQ(row(childCopy).deadline, localTime(2025, 3, 6, 14, 0));
  EXPECT_EQ(row(childCopy).reminderAt, localTime(2025, 3, 6, 13, 0));
  // One without a deadline gets the occurrence's date, as a date.
  EXPECT_EQ(row(grandchildCopy).deadline, calendarDate(2025, 3, 6));
  EXPECT_TRUE(row(grandchildCopy).deadlineIsDateOnly);
  EXPECT_FALSE(find(repeat::subtaskCopyId(next->id, removed.id)));
}

// Trace: create (1), complete 1 → 2, complete 2 → 3, complete 3 → none, because the count is
// reached. The last pass re-completes occurrence 3 and adds nothing, so 3 remain, the step copies
// not being counted.
TEST_F(TaskRepeatTest, RepeatCountCountsOccurrencesNotTheirSubtasks) {
  NewTaskOptions o;
  o.repeatType = "daily";
  o.repeatCount = 3;
  Task occurrence = create("three times", o);
  subtaskOf(occurrence.id, "step");
  for (int i = 0; i < 4; ++i) {
    await(repo.complete(occurrence.id));
    occurrence = occurrences(*occurrence.repeatTemplateId).last();
  }
  EXPECT_EQ(occurrences(*occurrence.repeatTemplateId).size(), 3);
}

// The end date is compared with the completion time.
TEST_F(TaskRepeatTest, EndDateStopsTheSeries) {
  struct Case {
    const char* name;
    QDateTime endDate;
    QDateTime completedAt;
    int occurrencesAfterTwoCompletions;
  };
  const Case cases[] = {
      // the 6th is generated, the 7th is past the end
      {"ends on the 6th", calendarDate(2025, 3, 6), localTime(2025, 3, 5, 12, 0), 2},
      {"ended already", calendarDate(2025, 3, 6), localTime(2025, 3, 8, 12, 0), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clock.set(localTime(2025, 3, 5, 12, 0));
    NewTaskOptions o;
    o.repeatType = "daily";
    o.deadline = calendarDate(2025, 3, 5);
    o.deadlineIsDateOnly = true;
    o.repeatEndDate = c.endDate;
    Task occurrence = create("until", o);
    const QString tpl = *occurrence.repeatTemplateId;
    clock.set(c.completedAt);
    await(repo.complete(occurrence.id));
    await(repo.complete(occurrences(tpl).last().id));
    EXPECT_EQ(occurrences(tpl).size(), c.occurrencesAfterTwoCompletions);
  }
}

// The next occurrence takes over the tags parsed from the rule's typed title.
TEST_F(TaskRepeatTest, NextOccurrenceKeepsTheTags) {
  const Task first = create("Gym #health", [] {
    NewTaskOptions o;
    o.repeatType = "daily";
    return o;
  }());
  await(repo.complete(first.id));
  EXPECT_EQ(occurrences(*first.repeatTemplateId).last().tags, QString("health"));
}

// A deleted occurrence stays soft-deleted, and re-completing the previous one must not revive it
// or put fresh subtask copies under it.
TEST_F(TaskRepeatTest, ADeletedOccurrenceIsNotRegenerated) {
  const Task first = repeating("daily");
  subtaskOf(first.id, "step");
  await(repo.complete(first.id));
  const Task next = occurrences(*first.repeatTemplateId).last();
  await(repo.deleteTask(next.id));
  await(repo.uncomplete(first.id));
  await(repo.complete(first.id));
  EXPECT_TRUE(row(next.id).deletedAt);
  for (const auto& t : allRows())
    EXPECT_FALSE(t.parentId == next.id && !t.deletedAt) << "live copy under a deleted occurrence";
}

// Two remote rows with the same template and date stand for a damaged series. Completing the first
// occurrence finds the 6th already present and creates nothing.
TEST_F(TaskRepeatTest, ADamagedSeriesStillCompletesWithoutAThirdCopy) {
  const Task first = repeating("daily");
  for (const char* id : {"dup-1", "dup-2"}) {  // a damaged series: two occurrences of the same date
    TaskPatch dup = test::taskRow(id, clock.now());
    dup.repeatTemplateId = first.repeatTemplateId;
    dup.repeatInstanceDate = calendarDate(2025, 3, 6);
    await(repo.applyFromRemote(dup));
  }
  // Discards the counts from the setup so only the completion is measured.
  takeWrites();
  await(repo.complete(first.id));  // the occurrence of the 6th exists (twice): nothing to generate
  EXPECT_TRUE(row(first.id).isCompleted);
  EXPECT_EQ(occurrences(*first.repeatTemplateId).size(), 3);
  EXPECT_EQ(takeWrites(), 1);
}

// A repeating row from before templates existed, with no template id, is turned into the template
// on completion, and its own id seeds the next occurrence's id.
TEST_F(TaskRepeatTest, LegacyRepeatingTaskBecomesItsOwnTemplate) {
  TaskPatch legacy = test::taskRow("legacy-task", clock.now());
  legacy.repeatType = QString("daily");
  legacy.deadline = calendarDate(2025, 3, 5);
  legacy.deadlineIsDateOnly = true;
  await(repo.applyFromRemote(legacy));
  clock.advanceSecs(60);
  await(repo.complete("legacy-task"));
  const Task carrier = row("legacy-task");
  EXPECT_TRUE(carrier.isTemplate);
  EXPECT_EQ(carrier.updatedAt, clock.now());  // from the completion; becoming a template adds no stamp
  const QList<Task> next = occurrences("legacy-task");
  ASSERT_EQ(next.size(), 1);
  EXPECT_EQ(next.first().id, repeat::instanceId("legacy-task", calendarDate(2025, 3, 6)));
}

// A series patch reaches only the live occurrences after the given date. Their subtask copies are
// not touched, and the template-only fields in the patch are ignored.
TEST_F(TaskRepeatTest, UpdateFutureInstancesEditsOccurrencesOnly) {
  const Task first = repeating("daily");
  const QString tpl = *first.repeatTemplateId;
  subtaskOf(first.id, "step");
  await(repo.complete(first.id));
  const Task next = occurrences(tpl).last();
  takeWrites();

  TaskPatch patch;
  patch.title = QString("renamed");
  patch.notes = QString("series notes");
  patch.isTemplate = true;  // never taken from a series patch
  // Clearing the instance date in the patch must not wipe it on the occurrences.
  patch.repeatInstanceDate = std::nullopt;
  await(repo.updateFutureInstances(tpl, patch, first.repeatInstanceDate));
  EXPECT_EQ(takeWrites(), 1);
  EXPECT_EQ(row(next.id).title, "renamed");
  EXPECT_EQ(row(next.id).notes, QString("series notes"));
  EXPECT_FALSE(row(next.id).isTemplate);
  EXPECT_EQ(row(next.id).repeatInstanceDate, next.repeatInstanceDate);
  EXPECT_EQ(row(first.id).title, "rule");  // not after "from"
  for (const auto& t : allRows()) {
    if (t.parentId == next.id) {
      EXPECT_EQ(t.title, "step");
      EXPECT_FALSE(t.notes);
    }
  }

  // A start date after every occurrence matches nothing and announces no write.
  await(repo.updateFutureInstances(tpl, patch, next.repeatInstanceDate->addDays(1)));
  EXPECT_EQ(takeWrites(), 0);
}

// The template, every row carrying its id (occurrences and subtask copies) and the first
// occurrence's own subtask are soft-deleted together under one announced write.
TEST_F(TaskRepeatTest, DeleteRepeatSeriesTakesEverythingInOneEvent) {
  const Task first = repeating("daily");
  const QString tpl = *first.repeatTemplateId;
  subtaskOf(first.id, "step");
  await(repo.complete(first.id));
  const Task unrelated = create("unrelated", {});
  takeWrites();
  clock.advanceSecs(60);

  await(repo.deleteRepeatSeries(tpl));
  EXPECT_EQ(takeWrites(), 1);
  for (const auto& t : allRows()) {
    // The original step under the first occurrence is matched by its parent; copies are matched by
    // the template id.
    const bool inSeries = t.id == tpl || t.repeatTemplateId == tpl || t.parentId == first.id;
    EXPECT_EQ(t.deletedAt.has_value(), inSeries) << t.title.toStdString();
  }
  EXPECT_FALSE(row(unrelated.id).deletedAt);
}

}  // namespace
}  // namespace qm
