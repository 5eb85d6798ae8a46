// The sync service against the local Supabase test server: the run's rules (last writer wins,
// recounts, backfills, summaries), paging by the server's change sequence, ownership, write-backs
// that meet a local edit, malformed rows, realtime and serialised runs. Several tests use two
// devices of one user (two stores, two clients).

#include "base/log.h"
#include "data/sync/remote_rows.h"
#include "support/await.h"
#include "support/cloud_server_suite.h"
#include "support/env.h"
#include "support/fakes.h"
#include "sync_devices.h"

#include <QUuid>

#include <algorithm>

#include <gtest/gtest.h>

namespace qm {
namespace {

using test::await;
using test::SyncDevice;

QString newId() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QDateTime nowSeconds() {
  return QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
}

QJsonObject remoteTask(const QString& id, const QString& userId, const QString& title, const QDateTime& updatedAt) {
  return QJsonObject{{QStringLiteral("id"), id},
                     {QStringLiteral("user_id"), userId},
                     {QStringLiteral("title"), title},
                     {QStringLiteral("completed_pomodoros"), 0},
                     {QStringLiteral("is_completed"), false},
                     {QStringLiteral("is_pinned"), false},
                     {QStringLiteral("sort_order"), 0},
                     {QStringLiteral("created_at"), remote::timeText(updatedAt.addDays(-1))},
                     {QStringLiteral("updated_at"), remote::timeText(updatedAt)}};
}

QJsonObject remoteSession(const QString& id, const QString& userId, const QJsonValue& taskId,
                          const QDateTime& updatedAt) {
  return QJsonObject{{QStringLiteral("id"), id},
                     {QStringLiteral("user_id"), userId},
                     {QStringLiteral("task_id"), taskId},
                     {QStringLiteral("type"), QStringLiteral("work")},
                     {QStringLiteral("started_at"), remote::timeText(updatedAt.addSecs(-1500))},
                     {QStringLiteral("ended_at"), remote::timeText(updatedAt)},
                     {QStringLiteral("duration_minutes"), 25},
                     {QStringLiteral("status"), QStringLiteral("completed")},
                     {QStringLiteral("created_at"), remote::timeText(updatedAt.addSecs(-1500))},
                     {QStringLiteral("updated_at"), remote::timeText(updatedAt)}};
}

QJsonObject remoteAttribution(const QString& sessionId, const QString& taskId, const QString& userId,
                              const QDateTime& updatedAt) {
  return QJsonObject{{QStringLiteral("session_id"), sessionId},
                     {QStringLiteral("task_id"), taskId},
                     {QStringLiteral("user_id"), userId},
                     {QStringLiteral("created_at"), remote::timeText(updatedAt)},
                     {QStringLiteral("updated_at"), remote::timeText(updatedAt)}};
}

QCoro::Task<> editDuringWriteBack(SyncDevice* d, QString userId, QString table, QJsonObject stored) {
  if (table == remote::kTasks) {
    TaskPatch edit;
    edit.title = QStringLiteral("second");
    co_await d->store.tasks.update(stored[QStringLiteral("id")].toString(), edit);
  } else if (table == QLatin1String("user_profiles")) {
    co_await d->store.profiles.updateCountry(userId, QStringLiteral("NZ"));
  }
}

// Starts a call at once and keeps its result.
QCoro::Task<> collect(SupabaseSyncService* sync, std::optional<SyncStatus>* out) {
  *out = co_await sync->syncNow();
}

class SyncServerTest : public test::CloudServerSuite {
 protected:
  void SetUp() override {
    CloudServerSuite::SetUp();
    if (IsSkipped()) return;
    std::tie(userId, email) = test::newCloudUser(*server_, QStringLiteral("sync"));
  }

  std::unique_ptr<SyncDevice> device(const Clock& clock = SystemClock::instance()) {
    return test::signedInDevice(*server_, userId, email, clock);
  }
  QJsonObject put(const QString& table, const QJsonObject& row) { return test::serverUpsert(*server_, table, row); }
  QJsonArray rows(const QString& table) { return test::serverRows(*server_, table, userId); }
  QJsonObject serverTask(const QString& id) {
    for (const QJsonValue& v : rows(remote::kTasks)) {
      if (v[QStringLiteral("id")].toString() == id) return v.toObject();
    }
    return {};
  }
  // Stores a row as if it had been pulled: synced.
  static void storeSynced(SyncDevice& d, const QJsonObject& task) {
    await(d.store.tasks.applyFromRemote(remote::taskPatch(task, QDateTime::currentDateTimeUtc())));
  }
  static Task local(SyncDevice& d, const QString& id) {
    const std::optional<Task> t = await(d.store.tasks.getById(id));
    EXPECT_TRUE(t) << "no local task " << id.toStdString();
    return t.value_or(Task{});
  }
  static QString sync(SyncDevice& d) { return await(d.sync->syncNow(), 20000).message.value_or(QString()); }

  QString userId;
  QString email;
};

// ---- The run's rules --------------------------------------------------------------------------

TEST_F(SyncServerTest, PulledRowsFollowLastWriterWinsAndEqualTimesKeepTheLocalRow) {
  const QDateTime t = nowSeconds().addSecs(-3600);
  struct Case {
    const char* name;
    int remoteOffsetSecs;
    bool localPending;
    const char* expectedTitle;
  };
  const Case cases[] = {
      {"remote newer wins over a synced row", 60, false, "remote"},
      {"remote newer wins over a local edit, which is not pushed", 60, true, "remote"},
      {"equal times keep the local row", 0, false, "local"},
      {"remote older is skipped", -60, false, "local"},
  };
  auto d = device();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString id = newId();
    TaskPatch mine = remote::taskPatch(remoteTask(id, userId, QStringLiteral("local"), t), t);
    if (c.localPending) mine.syncedAt = std::nullopt;
    await(d->store.tasks.applyFromRemote(mine));
    put(remote::kTasks, remoteTask(id, userId, QStringLiteral("remote"), t.addSecs(c.remoteOffsetSecs)));
    sync(*d);
    const Task after = local(*d, id);
    EXPECT_EQ(after.title, QString::fromLatin1(c.expectedTitle));
    EXPECT_TRUE(after.syncedAt);
    EXPECT_EQ(serverTask(id)[QStringLiteral("title")].toString(), QStringLiteral("remote"));
  }
}

TEST_F(SyncServerTest, PulledAttributionRecountsItsTaskAndTheSameRunPushesTheCount) {
  const QDateTime t = nowSeconds().addSecs(-600);
  const QString task = newId();
  const QString session = newId();
  put(remote::kTasks, remoteTask(task, userId, QStringLiteral("write"), t));
  put(remote::kSessions, remoteSession(session, userId, QJsonValue::Null, t));
  put(remote::kAttributions, remoteAttribution(session, task, userId, t));

  auto d = device();
  sync(*d);
  EXPECT_EQ(local(*d, task).completedPomodoros, 1);
  EXPECT_TRUE(local(*d, task).syncedAt);
  EXPECT_EQ(serverTask(task)[QStringLiteral("completed_pomodoros")].toInt(), 1);
}

TEST_F(SyncServerTest, PulledSessionGainsItsAttributionUnlessARemovedOneExists) {
  const QDateTime t = nowSeconds().addSecs(-600);
  for (const bool removedHere : {false, true}) {
    SCOPED_TRACE(removedHere ? "a removed attribution is here" : "no attribution here");
    const QString task = newId();
    const QString session = newId();
    auto d = device();
    storeSynced(*d, remoteTask(task, userId, QStringLiteral("read"), t));
    if (removedHere) {
      SessionAttributionPatch a = remote::attributionPatch(remoteAttribution(session, task, userId, t), t);
      a.deletedAt = t;
      await(d->store.attributions.applyFromRemote(a));
    }
    put(remote::kSessions, remoteSession(session, userId, task, t));
    sync(*d);
    const auto attribution = await(d->store.attributions.getBySessionAndTask(session, task));
    ASSERT_TRUE(attribution);
    EXPECT_EQ(attribution->deletedAt.has_value(), removedHere);
    EXPECT_TRUE(attribution->syncedAt);  // made here from the session: not pushed back
    EXPECT_EQ(local(*d, task).completedPomodoros, removedHere ? 0 : 1);
  }
}

// A task row stamped ahead of this device's clock (another device's clock runs fast, within the
// server's tolerance for clocks ahead) with a count that misses a tomato: the correction is stamped
// past that row, so the server takes it at once instead of answering the old row on every run.
TEST_F(SyncServerTest, ACountCorrectionWinsOverARowStampedAheadOfThisClock) {
  const QString taskId = newId();
  const QString sessionId = newId();
  put(remote::kSessions, remoteSession(sessionId, userId, QJsonValue(), nowSeconds().addSecs(-60)));
  put(remote::kAttributions, remoteAttribution(sessionId, taskId, userId, nowSeconds().addSecs(-60)));
  put(remote::kTasks, remoteTask(taskId, userId, QStringLiteral("counted elsewhere"), nowSeconds().addSecs(120)));
  auto d = device();
  sync(*d);
  EXPECT_EQ(serverTask(taskId)[QStringLiteral("completed_pomodoros")].toInt(), 1);
  EXPECT_EQ(local(*d, taskId).completedPomodoros, 1);
  EXPECT_TRUE(local(*d, taskId).syncedAt);
}

TEST_F(SyncServerTest, FirstRunPullsEverythingAndTheBackfillsMarkTasksOnce) {
  const QDateTime t = nowSeconds().addSecs(-600);
  for (int i = 0; i < 3; ++i) put(remote::kTasks, remoteTask(newId(), userId, QStringLiteral("remote %1").arg(i), t));
  const auto [otherId, otherEmail] = test::newCloudUser(*server_, QStringLiteral("other"));
  put(remote::kTasks, remoteTask(newId(), otherId, QStringLiteral("not mine"), t));

  auto d = device();
  QJsonObject tagged = remoteTask(newId(), userId, QStringLiteral("tagged"), t.addSecs(-60));
  tagged[QStringLiteral("tags")] = QStringLiteral("home");
  QJsonObject repeating = remoteTask(newId(), userId, QStringLiteral("repeating"), t.addSecs(-60));
  repeating[QStringLiteral("repeat_type")] = QStringLiteral("daily");
  storeSynced(*d, tagged);
  storeSynced(*d, repeating);
  storeSynced(*d, remoteTask(newId(), userId, QStringLiteral("plain"), t.addSecs(-60)));

  test::LogCapture logs;
  EXPECT_EQ(sync(*d), QStringLiteral("已同步 5 个土豆、0 个番茄"));  // 3 pulled, 2 backfilled; Chinese by default
  EXPECT_TRUE(logs.contains(QStringLiteral("tags-backfill: cleared syncedAt on 1 local tasks with tags")));
  EXPECT_TRUE(logs.contains(QStringLiteral("repeat-backfill: cleared syncedAt on 1 local tasks with repeat config")));
  EXPECT_EQ(await(d->store.tasks.getPendingSync()).size(), 0);
  EXPECT_EQ(rows(remote::kTasks).size(), 5);  // the plain synced row was not marked

  await(d->store.settings.setString(QStringLiteral("locale"), QStringLiteral("en")));
  EXPECT_EQ(sync(*d), QStringLiteral("Up to date"));
  EXPECT_EQ(await(d->store.tasks.getPendingSync()).size(), 0);
}

TEST_F(SyncServerTest, SignedOutRunCountsPendingRowsAndSendsNothing) {
  auto d = device();
  await(d->store.tasks.create(QStringLiteral("offline")));
  d->auth.setSnapshot(AuthStateSnapshot{true, std::nullopt});
  const SyncStatus s = await(d->sync->syncNow());
  EXPECT_EQ(s.message, QStringLiteral("请先登录"));
  EXPECT_EQ(s.pendingTasks, 1);
  EXPECT_EQ(d->client->requests(), 0);
  EXPECT_TRUE(d->sync->activity().get().lastNotSignedIn);
}

TEST_F(SyncServerTest, UpToDateRunCostsOneRequestPerTable) {
  auto d = device();
  await(d->store.settings.setString(QStringLiteral("locale"), QStringLiteral("en")));
  await(d->store.tasks.create(QStringLiteral("one")));
  EXPECT_EQ(sync(*d), QStringLiteral("Synced 1 todo(s), 0 pomodoro(s)"));
  sync(*d);  // reads back its own push once (the push gave it a new change number)
  d->client->selects.clear();
  d->client->upserts.clear();
  EXPECT_EQ(sync(*d), QStringLiteral("Up to date"));
  EXPECT_EQ(d->client->selects.value(remote::kTasks), 1);
  EXPECT_EQ(d->client->selects.value(remote::kSessions), 1);
  EXPECT_EQ(d->client->selects.value(remote::kAttributions), 1);
  EXPECT_TRUE(d->client->upserts.isEmpty());
}

// ---- Pull by change sequence ------------------------------------------------------------------

TEST_F(SyncServerTest, PagesPastTheServersRowCapWithoutLosingRows) {
  server_->setMaxRows(7);
  const QDateTime t = nowSeconds().addSecs(-600);
  for (int i = 0; i < 20; ++i) put(remote::kTasks, remoteTask(newId(), userId, QStringLiteral("row %1").arg(i), t));
  auto d = device();
  d->sync->setPageSize(7);
  sync(*d);
  server_->setMaxRows(1000);
  EXPECT_EQ(await(d->store.tasks.getAll(userId)).size(), 20);
  EXPECT_EQ(d->client->selects.value(remote::kTasks), 3);  // 7 + 7 + 6
  const QJsonArray all = rows(remote::kTasks);
  EXPECT_EQ(await(d->store.settings.getString(SupabaseSyncService::cursorKey(QStringLiteral("tasks"), userId))),
            QString::number(remote::changeSeq(all.last().toObject()).value()));
}

TEST_F(SyncServerTest, RowsStampedBeforeTheLastPullStillArriveFromAnOfflineDevice) {
  auto reader = device();
  put(remote::kTasks, remoteTask(newId(), userId, QStringLiteral("recent"), nowSeconds()));
  sync(*reader);

  // Written an hour ago on a device that was offline since, pushed only now.
  FakeClock anHourAgo(QDateTime::currentDateTimeUtc().addSecs(-3600));
  auto offline = device(anHourAgo);
  const Task old = await(offline->store.tasks.create(QStringLiteral("written offline")));
  sync(*offline);
  ASSERT_EQ(serverTask(old.id)[QStringLiteral("title")].toString(), QStringLiteral("written offline"));

  sync(*reader);
  EXPECT_EQ(local(*reader, old.id).title, QStringLiteral("written offline"));
}

TEST_F(SyncServerTest, CursorsBelongToTheUser) {
  // The other user's row is older in the change sequence than anything of the first user's.
  const auto [otherId, otherEmail] = test::newCloudUser(*server_, QStringLiteral("next"));
  put(remote::kTasks, remoteTask(newId(), otherId, QStringLiteral("theirs"), nowSeconds()));
  auto d = device();
  put(remote::kTasks, remoteTask(newId(), userId, QStringLiteral("mine"), nowSeconds()));
  // A cursor of the older, user-less form (any value) is not read.
  await(d->store.settings.setString(QStringLiteral("_sync_cursor_tasks"), QStringLiteral("999999999")));
  sync(*d);
  EXPECT_EQ(await(d->store.tasks.getAll(userId)).size(), 1);
  EXPECT_TRUE(await(d->store.settings.getString(SupabaseSyncService::cursorKey(QStringLiteral("tasks"), userId))));

  // Another user signing in on this installation starts from a cursor of their own.
  auto other = test::signedInDevice(*server_, otherId, otherEmail);
  other->sync.reset();
  other->sync = std::make_unique<SupabaseSyncService>(*other->client, d->store.repos(), other->auth);
  sync(*other);
  EXPECT_EQ(await(d->store.tasks.getAll(otherId)).size(), 1);
}

TEST_F(SyncServerTest, MalformedRemoteRowsAreSkippedAndLoggedWhileTheRunGoesOn) {
  const QDateTime t = nowSeconds().addSecs(-600);
  QStringList ids;
  for (int i = 0; i < 5; ++i) {
    ids << newId();
    put(remote::kTasks, remoteTask(ids.last(), userId, QStringLiteral("row %1").arg(i), t));
  }
  auto d = device();
  d->client->afterSelect = [](QString table, QJsonArray* rows) -> QCoro::Task<> {
    if (table != remote::kTasks || rows->size() < 3) co_return;
    QJsonObject badTime = (*rows)[1].toObject();
    badTime[QStringLiteral("created_at")] = QStringLiteral("yesterday-ish");
    (*rows)[1] = badTime;
    QJsonObject noTitle = (*rows)[2].toObject();
    noTitle.remove(QStringLiteral("title"));
    (*rows)[2] = noTitle;
  };
  test::LogCapture logs;
  sync(*d);
  EXPECT_EQ(await(d->store.tasks.getAll(userId)).size(), 3);
  for (const QString& column : {QStringLiteral("created_at is not a date-time"), QStringLiteral("title is missing")}) {
    const QString& id = column.startsWith(QLatin1String("created")) ? ids[1] : ids[2];
    EXPECT_TRUE(logs.contains(QStringLiteral("sync: skipped tasks row %1: tasks.%2").arg(id, column)))
        << logs.lines().join(QLatin1Char('\n')).toStdString();
  }
  // The cursor passed them: the next run asks from after the last row and gets nothing.
  d->client->afterSelect = nullptr;
  sync(*d);
  EXPECT_FALSE(await(d->store.tasks.getById(ids[1])));
}

// ---- Push -------------------------------------------------------------------------------------

TEST_F(SyncServerTest, PushThatLostARaceStoresTheServersWinner) {
  const QDateTime t = nowSeconds().addSecs(-600);
  const QString id = newId();
  auto d = device();
  storeSynced(*d, remoteTask(id, userId, QStringLiteral("base"), t));
  put(remote::kTasks, remoteTask(id, userId, QStringLiteral("base"), t));
  sync(*d);
  TaskPatch edit;
  edit.title = QStringLiteral("mine");
  await(d->store.tasks.update(id, edit));
  // Between this device's pull and its push, another device writes a later version.
  d->client->beforeUpsert = [](QString table, QJsonObject row) -> QCoro::Task<> {
    if (table == remote::kTasks) {
      QJsonObject later = row;
      later[QStringLiteral("title")] = QStringLiteral("theirs");
      later[QStringLiteral("updated_at")] =
          remote::timeText(remote::parseTime(row[QStringLiteral("updated_at")].toString()).addSecs(30));
      test::serverUpsert(*server_, remote::kTasks, later);
    }
    co_return;
  };
  sync(*d);
  EXPECT_EQ(local(*d, id).title, QStringLiteral("theirs"));
  EXPECT_TRUE(local(*d, id).syncedAt);
  EXPECT_EQ(serverTask(id)[QStringLiteral("title")].toString(), QStringLiteral("theirs"));
}

TEST_F(SyncServerTest, OnlyOwnAndUnownedRowsArePushedAndUnownedOnesAreClaimed) {
  auto d = device();
  d->auth.setSnapshot(AuthStateSnapshot{true, std::nullopt});
  const Task unowned = await(d->store.tasks.create(QStringLiteral("written signed out")));
  d->auth.setSnapshot(AuthStateSnapshot{true, AuthUser{QStringLiteral("someone-else"), QString()}});
  const Task foreign = await(d->store.tasks.create(QStringLiteral("someone else's")));
  d->auth.setSnapshot(AuthStateSnapshot{true, AuthUser{userId, email}});

  sync(*d);
  EXPECT_EQ(local(*d, unowned.id).userId, userId);
  EXPECT_TRUE(local(*d, unowned.id).syncedAt);
  EXPECT_EQ(serverTask(unowned.id)[QStringLiteral("user_id")].toString(), userId);
  EXPECT_EQ(local(*d, foreign.id), foreign);  // untouched, still pending
  EXPECT_TRUE(serverTask(foreign.id).isEmpty());
  // Nothing this account can send is left: the other account's row is not counted as waiting.
  EXPECT_EQ(d->sync->activity().get().pendingTasks, 0);
  EXPECT_EQ(await(d->sync->status()).pendingTasks, 0);
}

// A store copied to a second machine and signed into another account: the task's id is owned by the
// first account on the server, which refuses it (row-level security). The rows around it still
// travel, the refused one stays here, counted, and is tried again only once it is edited.
TEST_F(SyncServerTest, ARowTheServerRefusesIsSetAsideAndTheRestStillSync) {
  const auto [otherId, otherEmail] = test::newCloudUser(*server_, QStringLiteral("first-owner"));
  const QString taken = newId();
  const QDateTime t = nowSeconds().addSecs(-600);
  put(remote::kTasks, remoteTask(taken, otherId, QStringLiteral("first account's"), t));

  auto d = device();
  const Task before = await(d->store.tasks.create(QStringLiteral("before")));
  await(d->store.tasks.applyFromRemote(remote::taskPatch(remoteTask(taken, userId, QStringLiteral("copied"), t), t)));
  TaskPatch edit;
  edit.title = QStringLiteral("copied, edited here");
  await(d->store.tasks.update(taken, edit));
  const Task after = await(d->store.tasks.create(QStringLiteral("after")));
  await(d->store.sessions.startSession(25, std::nullopt, QStringLiteral("work")));

  test::LogCapture logs;
  sync(*d);
  const QString refusedLine = QStringLiteral("sync: server refused tasks row %1 (42501): ").arg(taken);
  const QStringList lines = logs.lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(refusedLine); }))
      << lines.join(QLatin1Char('\n')).toStdString();
  for (const QString& id : {before.id, after.id})
    EXPECT_EQ(serverTask(id)[QStringLiteral("user_id")].toString(), userId);
  EXPECT_EQ(rows(remote::kSessions).size(), 1);
  EXPECT_EQ(serverTask(taken)[QStringLiteral("title")], QJsonValue());  // not visible to this account
  EXPECT_EQ(local(*d, taken).title, QStringLiteral("copied, edited here"));
  EXPECT_FALSE(local(*d, taken).syncedAt);
  EXPECT_EQ(d->sync->activity().get().refused, 1);
  EXPECT_EQ(d->sync->activity().get().pendingTasks, 0);
  EXPECT_FALSE(d->sync->activity().get().lastError);

  // The next run leaves it alone; an edit sends it once more.
  d->client->upserts.clear();
  sync(*d);
  EXPECT_EQ(d->client->upserts.value(remote::kTasks), 0);
  EXPECT_EQ(d->sync->activity().get().refused, 1);
  edit.title = QStringLiteral("edited again");
  await(d->store.tasks.update(taken, edit));
  sync(*d);
  EXPECT_EQ(d->client->upserts.value(remote::kTasks), 1);
  EXPECT_EQ(d->sync->activity().get().refused, 1);
  // Pulled over by a version from the server (signed in as its owner), it leaves the record.
  await(d->store.tasks.applyFromRemote(
      remote::taskPatch(remoteTask(taken, userId, QStringLiteral("x"), nowSeconds().addSecs(60)), nowSeconds())));
  sync(*d);
  EXPECT_EQ(d->sync->activity().get().refused, 0);
}

TEST(RowRefusal, TellsARefusedRowFromAFailedRequest) {
  struct Case {
    const char* code;
    int status;
    bool refusal;
  };
  const Case cases[] = {
      {"23505", 409, true},  {"23514", 400, true},     {"23502", 400, true},     {"22P02", 400, true},
      {"42501", 403, true},  {"P0001", 400, true},     {"PGRST204", 400, true},  {"PGRST102", 400, true},
      {"", 0, false},        {"", 502, false},         {"PGRST301", 401, false}, {"PGRST303", 401, false},
      {"42P01", 404, false}, {"PGRST205", 404, false}, {"08006", 503, false},    {"40001", 500, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(isRowRefusal(CloudError(QStringLiteral("m"), QLatin1String(c.code), c.status)), c.refusal);
  }
}

TEST_F(SyncServerTest, WriteBackMeetingALocalEditLeavesTheEditPending) {
  auto d = device();
  const Task task = await(d->store.tasks.create(QStringLiteral("first")));
  ProfileRepository& profiles = d->store.profiles;
  await(profiles.ensure(userId, QStringLiteral("Sync") + newId().left(8)));
  // The edits land while the pushed rows are on their way back (most likely within the same second
  // as the pushed stamp, which is why the write-back compares the whole row).
  d->client->afterUpsert = [dev = d.get(), me = userId](QString table, QJsonObject stored) {
    return editDuringWriteBack(dev, me, table, stored);
  };
  sync(*d);
  const Task after = local(*d, task.id);
  EXPECT_EQ(after.title, QStringLiteral("second"));
  EXPECT_FALSE(after.syncedAt);
  const std::optional<Profile> profile = await(profiles.find(userId));
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->country, QStringLiteral("NZ"));
  EXPECT_FALSE(profile->syncedAt);

  d->client->afterUpsert = nullptr;
  sync(*d);
  EXPECT_EQ(serverTask(task.id)[QStringLiteral("title")].toString(), QStringLiteral("second"));
  EXPECT_TRUE(await(profiles.find(userId))->syncedAt);
}

// ---- Realtime and overlapping calls -----------------------------------------------------------

TEST_F(SyncServerTest, RealtimeAppliesAnotherDevicesChangeWithinASecondWithoutMovingTheCursor) {
  auto listener = device();
  listener->sync->startRealtime(userId);
  ASSERT_TRUE(test::waitUntil([&] { return listener->client->realtimeJoined(); }, 5000));
  auto writer = device();
  const Task task = await(writer->store.tasks.create(QStringLiteral("from the other device")));
  sync(*writer);

  bool arrived = false;
  QObject context;
  const auto subscription = listener->store.tasks.watchAll(userId).listen(&context, [&](const QList<Task>& tasks) {
    arrived = std::any_of(tasks.cbegin(), tasks.cend(), [&](const Task& t) { return t.id == task.id; });
  });
  EXPECT_TRUE(test::waitUntil([&] { return arrived; }, 1000));
  EXPECT_FALSE(await(listener->store.settings.getString(
      SupabaseSyncService::cursorKey(QStringLiteral("tasks"), userId))));
  listener->sync->stopRealtime();
  EXPECT_FALSE(listener->client->realtimeJoined());
}

// The connection comes back: a rejoined channel runs a sync, which sends what was written offline
// and brings what the channel missed (here a row written before the device ever pulled).
TEST_F(SyncServerTest, ARejoinedChannelCatchesUpBothWays) {
  auto d = device();
  const Task mine = await(d->store.tasks.create(QStringLiteral("written offline")));
  const QString theirs = newId();
  put(remote::kTasks, remoteTask(theirs, userId, QStringLiteral("from the other device"), nowSeconds()));
  d->sync->startRealtime(userId);
  ASSERT_TRUE(test::waitUntil([&] { return d->client->realtimeJoined(); }, 5000));
  ASSERT_EQ(server_->dropRealtime(), 1);
  EXPECT_TRUE(test::waitUntil([&] { return !serverTask(mine.id).isEmpty(); }, 15000));
  EXPECT_TRUE(test::waitUntil([&] { return await(d->store.tasks.getById(theirs)).has_value(); }, 5000));
  d->sync->stopRealtime();
}

// Offline, a failed run is tried again on its own until the server answers.
TEST_F(SyncServerTest, AnOfflineRunIsRetriedUntilTheServerAnswers) {
  auto d = device();
  d->sync->setRetryDelays({300, 600});
  const Task task = await(d->store.tasks.create(QStringLiteral("made on the train")));
  server_->stopHttp();
  EXPECT_THROW(await(d->sync->syncNow(), 20000), CloudError);
  ASSERT_TRUE(d->sync->activity().get().lastError);
  EXPECT_EQ(d->sync->activity().get().lastError->kind, SyncFailureKind::offline);
  EXPECT_TRUE(d->sync->retryScheduled());
  server_->startHttp();
  EXPECT_TRUE(test::waitUntil([&] { return !serverTask(task.id).isEmpty(); }, 15000));
  EXPECT_TRUE(test::waitUntil(
      [&] { return !d->sync->activity().get().lastError && !d->sync->activity().get().running; }, 5000));
  EXPECT_FALSE(d->sync->retryScheduled());
}

TEST_F(SyncServerTest, OverlappingCallsShareOneFollowingRunAndEachGetsItsOwnResult) {
  auto d = device();
  await(d->store.settings.setString(QStringLiteral("locale"), QStringLiteral("en")));
  await(d->store.tasks.create(QStringLiteral("one")));
  std::optional<SyncStatus> results[3];
  QCoro::Task<> calls[] = {collect(d->sync.get(), &results[0]), collect(d->sync.get(), &results[1]),
                           collect(d->sync.get(), &results[2])};
  EXPECT_TRUE(d->sync->activity().get().running);
  ASSERT_TRUE(test::waitUntil([&] { return results[0] && results[1] && results[2]; }, 20000));
  EXPECT_EQ(results[0]->message, QStringLiteral("Synced 1 todo(s), 0 pomodoro(s)"));
  EXPECT_EQ(results[1]->message, QStringLiteral("Up to date"));
  EXPECT_EQ(results[2]->message, QStringLiteral("Up to date"));
  EXPECT_EQ(d->client->selects.value(remote::kTasks), 2);  // two runs, not three
  EXPECT_EQ(d->client->upserts.value(remote::kTasks), 1);
  EXPECT_FALSE(d->sync->activity().get().running);
  EXPECT_EQ(d->sync->activity().get().lastTasks, 0);
}

}  // namespace
}  // namespace qm
