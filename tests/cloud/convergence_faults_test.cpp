// Runs cut short by faults: the server going away mid-run, a write that times out after the server
// committed it, an access token that expires mid-run, a store that fails between two applies, and a
// row the server refuses.
// Each ends with every device equal to the server after the next run.

#include "convergence_harness.h"

#include "support/await.h"
#include "support/cloud_server_suite.h"
#include "support/env.h"

#include <QDateTime>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace qm::convergence {
namespace {

using namespace Qt::StringLiterals;
using test::await;

QCoro::Task<> stopServer(test::CloudTestServer* server, QString table, QJsonObject) {
  if (table == u"tasks"_s) server->outage(1500);
  co_return;
}

QCoro::Task<> waitForExpiry(qint64 expiresAt, QString, QJsonObject) {
  test::waitUntil([expiresAt] { return QDateTime::currentSecsSinceEpoch() > expiresAt; }, 10000);
  co_return;
}

class ConvergenceFaults : public test::CloudServerSuite {
 protected:
  void SetUp() override {
    CloudServerSuite::SetUp();
    if (server_) server_->setMaxRows(7);
  }
  void TearDown() override {
    if (server_) server_->setMaxRows(1000);
  }

  // Twenty tasks on the first device, some with a tomato, none pushed yet.
  static void writeTasks(Simulation& sim, int device, int count = 20) {
    Device& d = sim.device(device);
    QList<QString> ids;
    for (int i = 0; i < count; ++i) {
      sim.advanceTime(2);
      ids << await(d.tasks->create(QStringLiteral("fault task %1 #work").arg(i))).id;
    }
    for (int i = 0; i < count; i += 5) {
      const QString s = await(d.sessions->startSession(25, std::nullopt, u"work"_s));
      await(d.sessions->completeSession(s));
      await(d.attributions->attributeAndRecount(s, {ids[i]}));
    }
    sim.recordWrites(device);
  }

  static void expectConverged(Simulation& sim) {
    const Outcome out = sim.check();
    EXPECT_TRUE(out.ok()) << out.describe().toStdString() << "\nreplay:\n" << sim.replay().toStdString();
  }

  static SimOptions twoDevices() {
    SimOptions o;
    o.devices = 2;
    o.secondUser = false;
    o.realtime = false;
    return o;
  }
};

TEST_F(ConvergenceFaults, ServerStoppedMidRunThenBack) {
  Simulation sim(*server_, 7001, twoDevices());
  writeTasks(sim, 0);
  sim.device(0).cloud->onUpsertAnswered = [](QString table, QJsonObject row) {
    return stopServer(server_, std::move(table), std::move(row));
  };
  EXPECT_FALSE(sim.syncDevice(0));  // the listener went away after the first write
  ASSERT_TRUE(test::waitUntil([] { return server_->request("GET", u"/rest/v1/"_s).status != 0; }, 10000));
  EXPECT_TRUE(sim.syncDevice(0));
  expectConverged(sim);
}

TEST_F(ConvergenceFaults, WriteThatTimesOutAfterTheServerCommitted) {
  Simulation sim(*server_, 7002, twoDevices());
  writeTasks(sim, 0);
  // The third task write commits; its answer never comes and the client gives up.
  server_->failAfterCommit(u"/rest/v1/tasks"_s, 1, test::CloudTestServer::AfterCommit::withhold, 20000);
  EXPECT_FALSE(sim.syncDevice(0));
  expectConverged(sim);
}

TEST_F(ConvergenceFaults, AccessTokenExpiresMidRun) {
  SimOptions o = twoDevices();
  o.tokenSeconds = 3;  // minted sessions this short, with the client's own refresh off
  const qint64 signedInAt = QDateTime::currentSecsSinceEpoch();
  Simulation sim(*server_, 7003, o);
  writeTasks(sim, 0);
  sim.device(0).cloud->onUpsertAnswered = [signedInAt](QString table, QJsonObject row) {
    return waitForExpiry(signedInAt + 4, std::move(table), std::move(row));
  };
  sim.syncDevice(0);  // the rest of the run meets the expired token
  expectConverged(sim);
}

TEST_F(ConvergenceFaults, StoreFailsBetweenTwoApplies) {
  Simulation sim(*server_, 7004, twoDevices());
  writeTasks(sim, 0);
  ASSERT_TRUE(sim.syncDevice(0));
  // The second device's store stops taking writes once the first page of tasks has arrived: another
  // connection holds the write lock past the busy timeout, so the next apply fails.
  Device& d = sim.device(1);
  SQLite::Database blocker(d.db->path().toStdString(), SQLite::OPEN_READWRITE);
  auto lock = std::make_shared<std::optional<SQLite::Transaction>>();
  d.cloud->onSelectAnswered = [&blocker, lock](QString table, QJsonArray rows) -> QCoro::Task<> {
    return [](SQLite::Database* db, std::shared_ptr<std::optional<SQLite::Transaction>> held, QString t,
              qsizetype n) -> QCoro::Task<> {
      if (t == u"tasks"_s && n > 0 && !*held) held->emplace(*db, SQLite::TransactionBehavior::EXCLUSIVE);
      co_return;
    }(&blocker, lock, std::move(table), rows.size());
  };
  EXPECT_FALSE(sim.syncDevice(1));
  d.cloud->onSelectAnswered = nullptr;
  lock->reset();  // rolled back: the store works again
  expectConverged(sim);
}

// One row the server refuses, first in the pushing order, must not hold back the others: after one
// run it is the only row still waiting, set aside and counted; once the server would take it and
// the user edits it, every device converges.
TEST_F(ConvergenceFaults, OneRefusedRowDoesNotStallTheOthers) {
  Simulation sim(*server_, 7005, twoDevices());
  writeTasks(sim, 0);
  Device& d = sim.device(0);
  const QList<Task> pending = await(d.tasks->getPendingSync());
  ASSERT_FALSE(pending.isEmpty());
  const QString refused = pending.first().id;
  d.cloud->refusedIds.insert(refused);
  EXPECT_TRUE(sim.syncDevice(0));
  EXPECT_EQ(localRows(d, u"tasks"_s, true).keys(), QStringList{refused});
  EXPECT_TRUE(localRows(d, u"pomodoro_sessions"_s, true).isEmpty());
  EXPECT_TRUE(localRows(d, u"session_attributions"_s, true).isEmpty());
  EXPECT_EQ(d.sync->activity().get().refused, 1);

  // The next run leaves it alone: it is not sent (nor refused) again until it changes.
  test::LogCapture log;
  EXPECT_TRUE(sim.syncDevice(0));
  const QStringList lines = log.lines();
  EXPECT_FALSE(std::any_of(lines.begin(), lines.end(),
                           [](const QString& l) { return l.startsWith(u"sync: server refused"_s); }));
  EXPECT_EQ(d.sync->activity().get().refused, 1);

  d.cloud->refusedIds.clear();
  sim.advanceTime(2);
  TaskPatch edit;
  edit.title = u"fault task edited after the refusal"_s;
  await(d.tasks->update(refused, edit));
  sim.recordWrites(0);
  expectConverged(sim);
  EXPECT_EQ(d.sync->activity().get().refused, 0);
}

}  // namespace
}  // namespace qm::convergence
