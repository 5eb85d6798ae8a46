/*
 * Tests the pomodoro session repository through a session store fixture. Each test awaits the
 * repository's coroutines, then checks the stored rows with readSession and count, and checks
 * change events with writesSeen. The constructor fixes the fake clock and registers the repository
 * for write counting before any test body runs. Sign-in state, set by signIn or auth_.setSnapshot,
 * decides the user id of new rows and which rows the counters see.
 */
#include "data/repositories/pomodoro_repository.h"
#include "data/local/store_error.h"
#include "data/repositories/session_attribution_repository.h"
#include "support/await.h"
#include "support/session_store.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <functional>

namespace qm {
namespace {

using test::await;

class PomodoroRepositoryTest : public test::SessionStoreTest {
 protected:
  PomodoroRepositoryTest() {
    // A fixed local time, so startedAt and the other stamps can be compared for exact equality.
    clock_.set(QDateTime(QDate(2025, 3, 5), QTime(10, 0), Qt::LocalTime));
    // Registered before any test body, so writesSeen counts only events raised inside the test.
    countWrites(repo_);
  }
  PomodoroRepository repo_{db_, auth_};
};

// Expects a lowercase random (version 4) UUID and all three stamps equal to the clock. There is no
// end, note or sync stamp, and exactly one write event.
TEST_F(PomodoroRepositoryTest, StartSessionRecordsARunningPhase) {
  signIn("u1");
  const QString id = await(repo_.startSession(25, QString("task-1"), "work"));
  EXPECT_EQ(QUuid::fromString(id).version(), QUuid::Random);
  EXPECT_EQ(id, id.toLower());

  const auto row = readSession(id);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->status, "running");
  EXPECT_EQ(row->type, "work");
  EXPECT_EQ(row->durationMinutes, 25);
  EXPECT_EQ(row->taskId, QString("task-1"));
  EXPECT_EQ(row->startedAt, clock_.now());
  EXPECT_EQ(row->createdAt, row->startedAt);
  EXPECT_EQ(row->updatedAt, row->startedAt);
  EXPECT_EQ(row->userId, QString("u1"));
  EXPECT_EQ(row->endedAt, std::nullopt);
  EXPECT_EQ(row->note, std::nullopt);
  EXPECT_EQ(row->syncedAt, std::nullopt);
  EXPECT_EQ(writesSeen(), 1);

  // With an empty auth snapshot a new session gets no user id, and a null task id is stored as
  // null.
  auth_.setSnapshot({});
  const QString breakId = await(repo_.startSession(5, std::nullopt, "break"));
  EXPECT_EQ(readSession(breakId)->userId, std::nullopt);
  EXPECT_EQ(readSession(breakId)->taskId, std::nullopt);
}

// An unknown type, an empty type and negative minutes each throw ValidationError. The table and
// the write counter stay at zero, so validation happens before any insert.
TEST_F(PomodoroRepositoryTest, StartSessionRefusesBadInputBeforeWriting) {
  struct Case {
    int minutes;
    const char* type;
  };
  for (const Case& c : {Case{25, "rest"}, Case{25, ""}, Case{-1, "work"}}) {
    SCOPED_TRACE(c.type);
    EXPECT_THROW(await(repo_.startSession(c.minutes, std::nullopt, c.type)), ValidationError);
  }
  EXPECT_EQ(count("pomodoro_sessions"), 0);
  EXPECT_EQ(writesSeen(), 0);
}

// Each case seeds a synced running row with a note and task t0, then applies one change. Every
// change sets updatedAt to the new clock time, clears syncedAt so the row is pending again, keeps
// startedAt and raises one event. Only complete and abandon set endedAt.
TEST_F(PomodoroRepositoryTest, ChangesStampTheSessionAndHandleItsNote) {
  using Op = std::function<QCoro::Task<>(PomodoroRepository&, QString)>;
  struct Case {
    const char* name;
    Op op;
    const char* status;
    std::optional<QString> note;
    std::optional<QString> taskId;
    bool ended;
  };
  const Case cases[] = {
      {"complete clears the note", [](PomodoroRepository& r, QString id) { return r.completeSession(id); }, "completed",
       std::nullopt, QString("t0"), true},
      {"abandon keeps the note", [](PomodoroRepository& r, QString id) { return r.abandonSession(id); }, "abandoned",
       QString("old note"), QString("t0"), true},
      {"update the note", [](PomodoroRepository& r, QString id) { return r.updateNote(id, QString("new note")); },
       "running", QString("new note"), QString("t0"), false},
      {"clear the note", [](PomodoroRepository& r, QString id) { return r.updateNote(id, std::nullopt); }, "running",
       std::nullopt, QString("t0"), false},
      {"attribute clears the note", [](PomodoroRepository& r, QString id) { return r.attribute(id, QString("t1")); },
       "running", std::nullopt, QString("t1"), false},
      {"attribute to nothing", [](PomodoroRepository& r, QString id) { return r.attribute(id, std::nullopt); },
       "running", std::nullopt, std::nullopt, false},
  };
  const QDateTime start = clock_.now();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString id = QString::number(++n);
    auto row = session(id, "work", "running", start);
    row.note = QString("old note");
    row.taskId = QString("t0");
    row.syncedAt = start;
    insertSessions({row});
    // The clock moves n minutes per case (case 3 is start plus 180 seconds), so a stamp left
    // unwritten cannot pass the updatedAt check.
    clock_.set(start.addSecs(60 * n));
    // Earlier cases have already raised events, so counts are taken relative to this one.
    const int before = writesSeen();

    await(c.op(repo_, id));
    const auto stored = readSession(id);
    EXPECT_EQ(stored->status, c.status);
    EXPECT_EQ(stored->note, c.note);
    EXPECT_EQ(stored->taskId, c.taskId);
    EXPECT_EQ(stored->endedAt, c.ended ? std::optional(clock_.now()) : std::nullopt);
    EXPECT_EQ(stored->updatedAt, clock_.now());
    EXPECT_EQ(stored->syncedAt, std::nullopt);
    EXPECT_EQ(stored->startedAt, start);
    EXPECT_EQ(writesSeen(), before + 1);

    // On an id without a row: nothing written, the event still comes.
    await(c.op(repo_, QString("missing")));
    EXPECT_FALSE(readSession("missing").has_value());
    EXPECT_EQ(writesSeen(), before + 2);
  }
}

// Deletion is soft: the row gets deletedAt and drops out of every completed-work counter and range
// query. The attribution count and the task's completed tally stay at 1. An empty id list writes
// nothing and raises no event.
TEST_F(PomodoroRepositoryTest, DeletingASessionDropsTheTomatoButKeepsTaskCounts) {
  SessionAttributionRepository attributions(db_, auth_);
  insertTask("task-1", 1);
  const QString id = await(repo_.startSession(25, QString("task-1"), "work"));
  await(repo_.completeSession(id));
  EXPECT_EQ(await(attributions.setAttribute(id, {"task-1"})), QSet<QString>{"task-1"});
  EXPECT_EQ(await(repo_.countCompletedWork()), 1);
  EXPECT_EQ(await(repo_.countCompletedWorkToday()), 1);
  const int before = writesSeen();

  await(repo_.deleteMany({}));
  EXPECT_EQ(writesSeen(), before);

  await(repo_.deleteMany({id}));
  EXPECT_EQ(writesSeen(), before + 1);
  EXPECT_EQ(await(repo_.countCompletedWork()), 0);
  EXPECT_EQ(await(repo_.countCompletedWorkToday()), 0);
  EXPECT_TRUE(await(repo_.getCompletedWorkByDateRange(clock_.now().addDays(-1), clock_.now())).isEmpty());
  EXPECT_EQ(await(attributions.countLiveForTask("task-1")), 1);
  EXPECT_EQ(completedPomodoros("task-1"), 1);
  EXPECT_TRUE(readSession(id)->deletedAt.has_value());
}

// Signed out, only the ownerless row counts; as u1, only u1's two rows count. The range query
// returns the row at exactly at plus 60 seconds, so its end bound is inclusive.
TEST_F(PomodoroRepositoryTest, CountersFollowTheSignedInUser) {
  const QDateTime at = clock_.now().addSecs(-3600);
  insertSessions({session("nobody", "work", "completed", at), session("mine", "work", "completed", at, "u1"),
                  session("mine-too", "work", "completed", at.addSecs(60), "u1")});
  EXPECT_EQ(await(repo_.countCompletedWorkToday()), 1);
  EXPECT_EQ(await(repo_.countCompletedWork()), 1);
  signIn("u1");
  EXPECT_EQ(await(repo_.countCompletedWorkToday()), 2);
  EXPECT_EQ(await(repo_.countCompletedWork()), 2);
  EXPECT_EQ(await(repo_.getCompletedWorkByDateRange(at, at.addSecs(60))).size(), 2);
}

// A second claim finds no ownerless row and must raise no event.
TEST_F(PomodoroRepositoryTest, ClaimOrphansAnnouncesOnlyARealChange) {
  insertSessions({session("a", "work", "completed", clock_.now())});
  await(repo_.claimOrphans("u1"));
  EXPECT_EQ(readSession("a")->userId, QString("u1"));
  EXPECT_EQ(writesSeen(), 1);
  await(repo_.claimOrphans("u1"));
  EXPECT_EQ(writesSeen(), 1);
}

// A remote row keeps its own syncedAt, so it is not pending, and storing it raises no event.
TEST_F(PomodoroRepositoryTest, RemoteRowsAreStoredAsTheyAreWithoutAnEvent) {
  auto remote = session("r", "work", "completed", clock_.now(), "u1");
  remote.syncedAt = clock_.now();
  await(repo_.applyFromRemote(remote));
  EXPECT_EQ(readSession("r")->syncedAt, clock_.now());
  EXPECT_TRUE(await(repo_.getPendingSync()).isEmpty());
  EXPECT_EQ(writesSeen(), 0);
}

}  // namespace
}  // namespace qm
