/*
 * Tests the hashtag helpers and the plain task repository operations on the shared fixture. Typed
 * titles are split into a title and lowercase tags, and tag lists are encoded into a
 * comma-separated column. Created rows are checked for stamps, sort orders per group, pinning,
 * reordering, completion, soft deletion and reminders, and for which operations announce a write.
 * The fixture gives a settable clock, a reminder recorder whose last call per task is inspected,
 * row lookup, sign-in, and takeWrites, which tests call before an action to discard earlier
 * counts. Invalid input is expected to throw ValidationError with rows left unchanged.
 */
#include "data/local/store_error.h"
#include "data/repositories/tags.h"
#include "support/await.h"
#include "support/task_fixtures.h"
#include "support/task_repository_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace qm {
namespace {

using test::await;
using Call = test::RecordingReminders::Call;

// A tag starts at "#" placed at the start or after whitespace, which includes tab, ideographic and
// no-break spaces. Tags are lowercased and deduplicated in first-seen order. Removing one joins
// its neighbours with a single ASCII space, while whitespace runs not next to a tag stay and the
// ends are trimmed.
TEST(Hashtags, SplitTypedTitles) {
  struct Case {
    QString raw;
    QString title;
    QStringList tags;
  };
  const Case cases[] = {
      {"Buy milk #Home #errands #home", "Buy milk", {"home", "errands"}},
      {"Plan trip #Travel #travel #2025-q1", "Plan trip", {"travel", "2025-q1"}},
      {"a#b", "a#b", {}},
      {"#工作 写报告", "写报告", {"工作"}},
      {"写报告#工作", "写报告#工作", {}},
      {QString::fromUtf8("写报告\u3000#工作\u3000明天"), "写报告 明天", {"工作"}},  // ideographic space
      {QString::fromUtf8("pay\u00A0#bills now"), "pay now", {"bills"}},             // no-break space
      {"tab\t#t", "tab", {"t"}},
      {"#only #tags", "", {"only", "tags"}},
      {"  keep   inner   runs  ", "keep   inner   runs", {}},
      {"x  #a   y", "x y", {"a"}},
      {"#a#b rest", "#b rest", {"a"}},
      {"#数据2025_v-2 go", "go", {"数据2025_v-2"}},
      // Only ASCII letters and digits, "_", "-" and CJK ideographs make a tag.
      {"café #résumé", "café ésumé", {"r"}},
      {QString::fromUtf8("#\uFF21\uFF22 full-width"), QString::fromUtf8("#\uFF21\uFF22 full-width"), {}},
      {"# alone", "# alone", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw.toStdString());
    const ParsedTitle parsed = parseHashtags(c.raw);
    EXPECT_EQ(parsed.title, c.title);
    EXPECT_EQ(parsed.tags, c.tags);
  }
}

// decodeTags drops empty entries but does not trim, and an empty list encodes to no column value
// at all rather than an empty string.
TEST(Hashtags, DecodeAndEncode) {
  EXPECT_EQ(decodeTags(std::nullopt), QStringList{});
  EXPECT_EQ(decodeTags(QString("")), QStringList{});
  EXPECT_EQ(decodeTags(QString("a,,b")), (QStringList{"a", "b"}));
  EXPECT_EQ(decodeTags(QString(" A,b ")), (QStringList{" A", "b "}));
  EXPECT_EQ(encodeTags({"travel", "2025-q1"}), "travel,2025-q1");
  EXPECT_EQ(tagsColumn({}), std::nullopt);
}

class TaskRepositoryTest : public test::TaskRepositoryFixture {
 protected:
  Task create(const QString& title, NewTaskOptions o = {}) { return await(repo.create(title, o)); }
  Task subtaskOf(const Task& parent, const QString& title) {
    NewTaskOptions o;
    o.parentId = parent.id;
    return create(title, o);
  }
};

// The id is 36 characters long, the brace-less UUID text. syncedAt and userId stay unset until a
// sign-in.
TEST_F(TaskRepositoryTest, CreateSplitsTheTitleAndStampsTheRow) {
  const Task t = create("Plan trip #Travel #travel #2025-q1");
  EXPECT_EQ(t.title, "Plan trip");
  EXPECT_EQ(t.tags, QString("travel,2025-q1"));
  EXPECT_EQ(t.createdAt, clock.now());
  EXPECT_EQ(t.updatedAt, clock.now());
  EXPECT_FALSE(t.syncedAt);
  EXPECT_FALSE(t.userId);
  EXPECT_EQ(t.id.size(), 36);
  EXPECT_EQ(takeWrites(), 1);

  // Hashtags are cut from a subtask's title, but no tags are stored for it.
  const Task sub = subtaskOf(t, "pack #x bags");
  EXPECT_EQ(sub.title, "pack bags");
  EXPECT_FALSE(sub.tags);
  EXPECT_EQ(sub.parentId, t.id);

  EXPECT_EQ(create("#only #tags").title, "");

  signIn("u1");
  EXPECT_EQ(create("mine").userId, QString("u1"));
}

// Whatever local time is given, a date-only deadline keeps its local calendar date: 00:00 on the
// 5th in Shanghai is still the 4th in UTC, and 23:59 in Los Angeles is already the 6th, yet both
// are stored as the 5th.
TEST_F(TaskRepositoryTest, DateOnlyDeadlinesKeepTheirOwnCalendarDate) {
  for (const char* zone : {"UTC", "America/Los_Angeles", "Asia/Shanghai"}) {
    SCOPED_TRACE(zone);
    test::ScopedTimeZone tz(zone);
    for (const QTime& time : {QTime(0, 0), QTime(23, 59)}) {
      NewTaskOptions o;
      o.deadline = QDateTime(QDate(2025, 3, 5), time, Qt::LocalTime);
      o.deadlineIsDateOnly = true;
      const Task t = create("due", o);
      EXPECT_EQ(t.deadline, test::calendarDate(2025, 3, 5));
      EXPECT_TRUE(t.deadlineIsDateOnly);
    }
  }
  // The date-only flag is dropped when there is no deadline to qualify.
  EXPECT_FALSE(create("no deadline",
                      [] {
                        NewTaskOptions o;
                        o.deadlineIsDateOnly = true;
                        return o;
                      }())
                   .deadlineIsDateOnly);
}

// Each group, the top level or the children of one parent, counts from 0 in steps of 1000, and
// soft-deleted rows no longer count towards it.
TEST_F(TaskRepositoryTest, SortOrdersCountPerGroup) {
  const Task a = create("a");
  const Task b = create("b");
  EXPECT_EQ(a.sortOrder, 0);
  EXPECT_EQ(b.sortOrder, 1000);
  EXPECT_EQ(subtaskOf(a, "a1").sortOrder, 0);
  EXPECT_EQ(subtaskOf(a, "a2").sortOrder, 1000);

  await(repo.deleteTask(a.id));
  await(repo.deleteTask(b.id));
  EXPECT_EQ(create("c").sortOrder, 0);  // the group has no live row again
}

// Pinning puts the row at the end of the pinned group (0, being its only member). Unpinning puts
// it after b in the unpinned group and clears syncedAt.
TEST_F(TaskRepositoryTest, TogglePinMovesToTheEndOfTheNewGroup) {
  const Task parent = create("p");
  const Task a = subtaskOf(parent, "a");
  const Task b = subtaskOf(parent, "b");
  await(repo.togglePin(a.id, true));
  EXPECT_TRUE(row(a.id).isPinned);
  EXPECT_EQ(row(a.id).sortOrder, 0);
  await(repo.togglePin(a.id, false));
  EXPECT_EQ(row(a.id).sortOrder, row(b.id).sortOrder + 1000);
  EXPECT_FALSE(row(a.id).syncedAt);
}

// Created in order A pinned, B, C pinned, D. The list is renumbered within each pin group, so A
// and B get 0 and C and D get 1000, all under one write and one timestamp.
TEST_F(TaskRepositoryTest, ReorderSiblingsCountsPinnedAndUnpinnedApart) {
  QList<Task> order;
  for (const auto& [title, pinned] : {std::pair{"A", true}, {"B", false}, {"C", true}, {"D", false}}) {
    Task t = create(title);
    if (pinned) await(repo.togglePin(t.id, true));
    order << row(t.id);
  }
  takeWrites();
  clock.advanceSecs(60);
  await(repo.reorderSiblings(order));
  EXPECT_EQ(takeWrites(), 1);
  const qint64 expected[] = {0, 0, 1000, 1000};
  for (int i = 0; i < 4; ++i) {
    const Task t = row(order[i].id);
    EXPECT_EQ(t.sortOrder, expected[i]) << t.title.toStdString();
    EXPECT_EQ(t.updatedAt, clock.now());
  }
}

// Both paths finish the parent under one write. completeWithChildren also finishes open direct
// subtasks at the same time, and an already-done subtask keeps its earlier completedAt.
TEST_F(TaskRepositoryTest, CompletingWithAndWithoutChildren) {
  struct Case {
    const char* name;
    bool withChildren;
  };
  for (const auto& c : {Case{"complete", false}, Case{"completeWithChildren", true}}) {
    SCOPED_TRACE(c.name);
    const Task parent = create("p");
    const Task open = subtaskOf(parent, "open");
    const Task done = subtaskOf(parent, "done");
    await(repo.complete(done.id));
    const QDateTime doneAt = row(done.id).completedAt.value();
    const Task grandchild = subtaskOf(open, "grandchild");
    clock.advanceSecs(60);
    takeWrites();

    await(c.withChildren ? repo.completeWithChildren(parent.id) : repo.complete(parent.id));
    EXPECT_EQ(takeWrites(), 1);
    EXPECT_TRUE(row(parent.id).isCompleted);
    EXPECT_EQ(row(parent.id).completedAt, clock.now());
    EXPECT_EQ(row(open.id).isCompleted, c.withChildren);
    if (c.withChildren) {
      EXPECT_EQ(row(open.id).completedAt, clock.now());
    }
    EXPECT_EQ(row(done.id).completedAt, doneAt);
    EXPECT_FALSE(row(grandchild.id).isCompleted);  // direct subtasks only
  }
}

// Each case creates a fresh task with a reminder relative to the clock, runs an action, and checks
// the recorder's last call for that task.
TEST_F(TaskRepositoryTest, RemindersFollowCompletion) {
  struct Case {
    const char* name;
    qint64 reminderInSecs;
    std::function<void(TaskRepository&, const QString&)> act;
    Call::Kind expected;
  };
  const Case cases[] = {
      {"create schedules a future reminder", 3600, [](TaskRepository&, const QString&) {}, Call::Schedule},
      {"create cancels a past one", -3600, [](TaskRepository&, const QString&) {}, Call::Cancel},
      {"complete cancels", 3600, [](TaskRepository& r, const QString& id) { await(r.complete(id)); }, Call::Cancel},
      {"reopen schedules again", 3600,
       [](TaskRepository& r, const QString& id) {
         await(r.complete(id));
         await(r.uncomplete(id));
       },
       Call::Schedule},
      {"reopen after the reminder passed cancels", 60,
       [this](TaskRepository& r, const QString& id) {
         await(r.complete(id));
         clock.advanceSecs(120);
         await(r.uncomplete(id));
       },
       Call::Cancel},
      {"delete cancels", 3600, [](TaskRepository& r, const QString& id) { await(r.deleteTask(id)); }, Call::Cancel},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NewTaskOptions o;
    o.reminderAt = clock.now().addSecs(c.reminderInSecs);
    const Task t = create("call mum #family", o);
    c.act(repo, t.id);
    const Call* last = reminders.lastFor(t.id);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->kind, c.expected);
    // A scheduled reminder carries the title without its hashtags and the tags as a list.
    if (c.expected == Call::Schedule) {
      EXPECT_EQ(last->title, "call mum");
      EXPECT_EQ(last->tags, QStringList{"family"});
      EXPECT_FALSE(last->isSubtask);
      EXPECT_EQ(last->at, *o.reminderAt);
    }
  }

  // A subtask's reminder is flagged as belonging to a subtask.
  NewTaskOptions sub;
  sub.parentId = create("parent").id;
  sub.reminderAt = clock.now().addSecs(60);
  EXPECT_TRUE(reminders.lastFor(create("child", sub).id)->isSubtask);
}

// Deleting a parent soft-deletes its direct subtasks, restamps an already-deleted one with the new
// time and cancels their reminders. The grandchild stays live.
TEST_F(TaskRepositoryTest, DeleteTakesDirectSubtasksOnly) {
  const Task parent = create("p");
  NewTaskOptions o;
  o.parentId = parent.id;
  o.reminderAt = clock.now().addSecs(3600);
  const Task child = create("child", o);
  const Task oldChild = subtaskOf(parent, "old");
  await(repo.deleteTask(oldChild.id));
  const Task grandchild = subtaskOf(child, "grandchild");
  clock.advanceSecs(60);
  takeWrites();

  await(repo.deleteTask(parent.id));
  EXPECT_EQ(takeWrites(), 1);
  EXPECT_EQ(row(parent.id).deletedAt, clock.now());
  EXPECT_EQ(row(child.id).deletedAt, clock.now());
  EXPECT_EQ(row(oldChild.id).deletedAt, clock.now());
  EXPECT_FALSE(row(grandchild.id).deletedAt);
  EXPECT_EQ(reminders.lastFor(child.id)->kind, Call::Cancel);

  await(repo.deleteMany({create("x").id, create("y").id}));
  // Two creates plus one event for each of the two deleted ids.
  EXPECT_EQ(takeWrites(), 2 + 2);  // two creates, one event per deleted id
}

// Each case starts from a fresh tagged task with earlier events discarded and counts the writes
// its action announces.
TEST_F(TaskRepositoryTest, WhichOperationsAnnounceWrites) {
  struct Case {
    const char* name;
    std::function<void(TaskRepository&, const Task&)> act;
    int writes;
  };
  const Case cases[] = {
      {"update", [](TaskRepository& r, const Task& t) { await(r.update(t.id, {})); }, 1},
      {"update of a missing id", [](TaskRepository& r, const Task&) { await(r.update("missing", {})); }, 1},
      {"setCompletedPomodoros", [](TaskRepository& r, const Task& t) { await(r.setCompletedPomodoros(t.id, 2)); }, 1},
      {"markReminded", [](TaskRepository& r, const Task& t) { await(r.markReminded({t.id})); }, 0},
      {"applyFromRemote",
       [](TaskRepository& r, const Task& t) {
         TaskPatch p = TaskPatch::from(t);
         p.title = QString("from elsewhere");
         await(r.applyFromRemote(p));
       },
       0},
      {"rescheduleAllReminders", [](TaskRepository& r, const Task&) { await(r.rescheduleAllReminders()); }, 0},
      {"clearSyncedAtWhereTagsPresent",
       [](TaskRepository& r, const Task&) { await(r.clearSyncedAtWhereTagsPresent()); }, 0},
      {"claimOrphans without orphans", [](TaskRepository& r, const Task&) { await(r.claimOrphans("u1")); }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Task t = create("t #tag");
    await(repo.claimOrphans("u1"));  // nothing left without an owner for the last case
    takeWrites();
    c.act(repo, t);
    EXPECT_EQ(takeWrites(), c.writes);
  }
  // An unowned row gives claimOrphans something to claim, and that claim announces one write.
  create("orphan");
  takeWrites();
  await(repo.claimOrphans("u1"));
  EXPECT_EQ(takeWrites(), 1);
}

// update stores the patch verbatim: hashtags in the title are not parsed, the given tags column is
// kept, and updatedAt is stamped from the clock.
TEST_F(TaskRepositoryTest, UpdateStampsAndWritesThePatchAsGiven) {
  const Task t = create("t");
  clock.advanceSecs(30);
  TaskPatch p;
  p.title = QString("renamed #notatag");
  p.tags = std::optional<QString>(encodeTags({"x"}));
  await(repo.update(t.id, p));
  const Task after = row(t.id);
  EXPECT_EQ(after.title, "renamed #notatag");
  EXPECT_EQ(after.tags, QString("x"));
  EXPECT_EQ(after.updatedAt, clock.now());
}

TEST_F(TaskRepositoryTest, BadInputIsRefusedBeforeAnyWrite) {
  const Task parent = create("p");
  const Task t = create("t");
  // Sets a nonzero pomodoro count first, so the refused negative value below can be seen to change
  // nothing.
  await(repo.setCompletedPomodoros(t.id, 3));
  const QList<Task> before = allRows();
  takeWrites();

  NewTaskOptions repeatingSub;
  repeatingSub.parentId = parent.id;
  repeatingSub.repeatType = "daily";
  try {
    create("sub", repeatingSub);
    ADD_FAILURE() << "a repeating subtask was accepted";
  } catch (const ValidationError& e) {
    // The whole message, including the ids and type it names, is part of what is checked.
    EXPECT_EQ(e.message(), "Sub-tasks cannot repeat independently — repeats are parent-only. parentId=" + parent.id +
                               ", repeatType=daily");
  }

  NewTaskOptions unknownType;
  unknownType.repeatType = "fortnightly";
  EXPECT_THROW(create("x", unknownType), ValidationError);

  NewTaskOptions invalidDeadline;
  // A default-constructed QDateTime is invalid and is refused as a deadline.
  invalidDeadline.deadline = QDateTime();
  EXPECT_THROW(create("x", invalidDeadline), ValidationError);

  EXPECT_THROW(await(repo.setCompletedPomodoros(t.id, -1)), ValidationError);

  // None of the refused calls changed a row or announced a write.
  EXPECT_EQ(allRows(), before);
  EXPECT_EQ(takeWrites(), 0);
}

// Rows created before sign-in are claimed for the user. Rescheduling then schedules the future
// reminder, and the past one is reported as missed.
TEST_F(TaskRepositoryTest, ReminderPassesFollowTheSignedInUser) {
  NewTaskOptions due;
  due.reminderAt = clock.now().addSecs(-60);
  const Task missed = create("missed", due);
  NewTaskOptions later;
  later.reminderAt = clock.now().addSecs(3600);
  const Task upcoming = create("upcoming", later);

  signIn("u1");
  await(repo.claimOrphans("u1"));
  // Cleared so only calls made by rescheduling are inspected.
  reminders.calls.clear();
  await(repo.rescheduleAllReminders());
  ASSERT_NE(reminders.lastFor(upcoming.id), nullptr);
  EXPECT_EQ(reminders.lastFor(upcoming.id)->kind, Call::Schedule);
  const QList<Task> missedNow = await(repo.getMissedReminders());
  ASSERT_EQ(missedNow.size(), 1);
  EXPECT_EQ(missedNow.first().id, missed.id);
}

TEST_F(TaskRepositoryTest, TasksForIdsMapsExistingRows) {
  const Task a = create("a");
  await(repo.deleteTask(a.id));
  // The soft-deleted row still exists and is mapped; the unknown id is left out.
  const auto map = await(repo.tasksForIds({a.id, "missing"}));
  EXPECT_EQ(map.keys(), QList<QString>{a.id});
}

}  // namespace
}  // namespace qm
