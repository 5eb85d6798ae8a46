// The test server's staged faults and bulk rows: an outage refuses connections and comes back with
// the data, a commit-then-fail write is stored though its answer never arrives, and a seed writes
// plausible rows that a raw pull reads back in pages; bad requests change nothing.

#include "data/sync/client/storage.h"
#include "data/sync/client/supabase_client.h"
#include "support/await.h"
#include "support/cloud_server_suite.h"
#include "support/cloud_test_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

// Every helper talks to the suite's shared test server with raw HTTP requests, so each case sees
// the status, body and network error exactly as the server produced them, with no cloud client in
// between.
class FaultRoutes : public CloudServerSuite {
 protected:
  using Headers = QList<std::pair<QByteArray, QByteArray>>;
  // The service key goes both as apikey and as bearer token; requests sent without these headers
  // are answered 403, as the last case checks.
  static Headers service() {
    const QByteArray key = server_->serviceKey().toUtf8();
    return {{"apikey", key}, {"Authorization", "Bearer " + key}};
  }
  static CloudTestServer::Reply get(const QString& path) { return server_->request("GET", path, {}, service()); }
  // Writes a task whose title equals its id, always under the same user id; the cases expect 201
  // when the row is stored.
  static CloudTestServer::Reply postTask(const QString& id) {
    const QJsonObject row{{"id", id}, {"user_id", "00000000-0000-4000-8000-000000000001"}, {"title", id}};
    return server_->request("POST", QStringLiteral("/rest/v1/tasks"), QJsonDocument(row).toJson(), service());
  }
  // Counts stored tasks by selecting only their ids; an answer that does not parse as a JSON array
  // yields an empty array and so counts as 0.
  static int taskCount() { return QJsonDocument::fromJson(get(QStringLiteral("/rest/v1/tasks?select=id")).body).array().size(); }
};

// The row written before the outage must still be there afterwards, and the server must come back
// on the same URL, so a client keeps the address it already has.
TEST_F(FaultRoutes, OutageRefusesConnectionsThenServesTheSameDataOnTheSamePort) {
  ASSERT_EQ(postTask(QStringLiteral("before")).status, 201);
  const QString url = server_->url();
  server_->outage(1500);
  EXPECT_EQ(get(QStringLiteral("/rest/v1/tasks")).status, 0) << "connection refused: no HTTP answer";
  // Polls for up to 15 seconds for a 200, well past the outage length asked for above, so a slow
  // restart does not fail the case.
  ASSERT_TRUE(waitUntil([] { return get(QStringLiteral("/rest/v1/tasks")).status == 200; }, 15000));
  EXPECT_EQ(server_->url(), url);
  EXPECT_EQ(taskCount(), 1);
}

// stopHttp has no end of its own: every request gets no HTTP answer (status 0) until startHttp,
// and calling either of them twice leaves the state the first call set.
TEST_F(FaultRoutes, StoppedHttpStaysDownUntilStartedAndTheSideChannelStillWorks) {
  server_->stopHttp();
  EXPECT_EQ(get(QStringLiteral("/rest/v1/tasks")).status, 0);
  server_->stopHttp();  // stopping twice is harmless
  EXPECT_EQ(get(QStringLiteral("/rest/v1/tasks")).status, 0);
  server_->startHttp();
  EXPECT_EQ(get(QStringLiteral("/rest/v1/tasks")).status, 200);
  server_->startHttp();
  EXPECT_EQ(get(QStringLiteral("/rest/v1/tasks")).status, 200);
}

TEST_F(FaultRoutes, CommitThenFailStoresTheWriteButNoAnswerArrives) {
  struct Case {
    const char* what;
    CloudTestServer::AfterCommit mode;
  };
  // Each mode runs on a freshly reset server, so the second pass starts with no tasks and a newly
  // armed count.
  const Case cases[] = {{"drop", CloudTestServer::AfterCommit::drop}, {"withhold", CloudTestServer::AfterCommit::withhold}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server_->reset();
    // Arms the tasks path so that its next 2 writes commit and then lose their answer in the given
    // mode.
    server_->failAfterCommit(QStringLiteral("/rest/v1/tasks"), 2, c.mode, 800);
    // Other paths are untouched and do not use up the count.
    EXPECT_EQ(server_->request("POST", QStringLiteral("/rest/v1/pomodoro_sessions"), "{", service()).status, 400);
    // The connection is cut in the middle of an answer.
    EXPECT_NE(postTask(QStringLiteral("a")).networkError, 0);
    // This second write uses up the count of 2, so the third write is answered normally with 201.
    EXPECT_NE(postTask(QStringLiteral("b")).networkError, 0);
    EXPECT_EQ(postTask(QStringLiteral("c")).status, 201);
    // Three rows though only one answer arrived: both cut writes had been committed before their
    // answers failed.
    EXPECT_EQ(taskCount(), 3) << "all three committed";
  }
  // A count of 0 takes the rules back.
  server_->failAfterCommit(QStringLiteral("/rest/v1/"), 5);
  // Arming the prefix with 5 and then with 0 must leave no rule behind, so write d gets a 201 and
  // no network error.
  server_->failAfterCommit(QStringLiteral("/rest/v1/"), 0);
  const auto d = postTask(QStringLiteral("d"));
  EXPECT_EQ(d.status, 201);
  EXPECT_EQ(d.networkError, 0);
}

// A user signs in through a minted session link and subscribes to the tasks table; once joined,
// dropRealtime must report exactly one closed socket, and the client must notice that it is no
// longer joined.
TEST_F(FaultRoutes, RealtimeDropClosesEverySocket) {
  server_->createUser(QStringLiteral("live@example.com"));
  const QJsonObject s = server_->mintSession(QStringLiteral("live@example.com"));
  const QUrl link = test::CloudTestServer::callbackLink(s);
  CloudClientOptions o;
  o.url = server_->url();
  o.anonKey = server_->anonKey();
  o.storage = std::make_shared<cloud::MemoryStorage>();
  cloud::SupabaseClient client(o);
  await(client.sessionFromLink(link));
  // The channel name is "sync:" followed by the user id read from the minted session.
  client.subscribe(QStringLiteral("sync:") + s.value(u"user").toObject().value(u"id").toString(),
                   {QStringLiteral("tasks")}, [](const QString&, const QString&, const std::optional<QJsonObject>&) {});
  // Joining completes after subscribe returns, so the test waits up to 10 seconds for it.
  ASSERT_TRUE(waitUntil([&] { return client.realtimeJoined(); }, 10000));
  EXPECT_EQ(server_->dropRealtime(), 1);
  EXPECT_TRUE(waitUntil([&] { return !client.realtimeJoined(); }, 10000));
  client.unsubscribe();
}

TEST_F(FaultRoutes, SeedWritesPlausibleRowsThatARawPullReadsInPages) {
  const QString user = server_->createUser(QStringLiteral("seed@example.com")).value(u"id").toString();
  // Asks for 40 tasks, 200 sessions and 60 attributions for one user; the reply reports the counts
  // actually written.
  const QJsonObject seeded = server_->seed(user, 40, 200, 60);
  EXPECT_EQ(seeded.value(u"tasks").toInt(), 40);
  EXPECT_EQ(seeded.value(u"sessions").toInt(), 200);
  EXPECT_EQ(seeded.value(u"attributions").toInt(), 60);

  // Reading in change_seq order lets each row's change_seq be checked to rise strictly; last
  // starts at 0, so the first value must be positive.
  const QJsonArray tasks = QJsonDocument::fromJson(
      get(QStringLiteral("/rest/v1/tasks?select=id,user_id,updated_at,change_seq&order=change_seq.asc")).body).array();
  ASSERT_EQ(tasks.size(), 40);
  QSet<QString> taskIds;
  QSet<QString> stamps;
  qint64 last = 0;
  for (const QJsonValue& v : tasks) {
    const QJsonObject t = v.toObject();
    EXPECT_EQ(t.value(u"user_id").toString(), user);
    EXPECT_GT(t.value(u"change_seq").toInteger(), last);
    last = t.value(u"change_seq").toInteger();
    taskIds.insert(t.value(u"id").toString());
    stamps.insert(t.value(u"updated_at").toString());
  }
  // 40 distinct updated_at values across 40 rows means no two seeded tasks share a stamp.
  EXPECT_EQ(stamps.size(), 40) << "updated_at is spread";
  const QJsonArray sessions = QJsonDocument::fromJson(
      get(QStringLiteral("/rest/v1/pomodoro_sessions?select=task_id,status,started_at,ended_at")).body).array();
  ASSERT_EQ(sessions.size(), 200);
  // Each session must point at a seeded task and start before it ends; the stamps are compared as
  // text, which orders them correctly only when they share one format.
  for (const QJsonValue& v : sessions) {
    EXPECT_TRUE(taskIds.contains(v.toObject().value(u"task_id").toString()));
    EXPECT_LT(v.toObject().value(u"started_at").toString(), v.toObject().value(u"ended_at").toString());
  }
  const QJsonArray links =
      QJsonDocument::fromJson(get(QStringLiteral("/rest/v1/session_attributions?select=task_id")).body).array();
  ASSERT_EQ(links.size(), 60);
  for (const QJsonValue& v : links) EXPECT_TRUE(taskIds.contains(v.toObject().value(u"task_id").toString()));

  // 200 rows read 7 at a time: 200 = 28 × 7 + 4, hence 29 pages.
  const QJsonObject pulled = server_->rawPull(user, QStringLiteral("pomodoro_sessions"), 7);
  EXPECT_EQ(pulled.value(u"rows").toInt(), 200);
  EXPECT_EQ(pulled.value(u"pages").toInt(), 29);  // 28 full pages and a short one
  EXPECT_GE(pulled.value(u"ms").toDouble(), 0.0);
  // A second seed of the same user adds rows beside the first.
  EXPECT_EQ(server_->seed(user, 5, 0).value(u"tasks").toInt(), 5);
  // The count is 40 + 5 = 45; no page size is passed to this pull.
  EXPECT_EQ(server_->rawPull(user, QStringLiteral("tasks")).value(u"rows").toInt(), 45);
}

TEST_F(FaultRoutes, BadBulkRequestsAreRefusedAndWriteNothing) {
  const QByteArray user = "\"00000000-0000-4000-8000-000000000001\"";
  // Each body breaks one rule: no user_id, a user_id that is not a UUID, a negative or fractional
  // count, attributions asked for with no sessions, a count that is too large, or a top-level
  // array instead of an object.
  const QByteArray bad[] = {
      "{\"tasks\": 5}",
      "{\"user_id\": \"not-a-uuid\", \"tasks\": 5}",
      "{\"user_id\": " + user + ", \"tasks\": -1}",
      "{\"user_id\": " + user + ", \"tasks\": 2.5}",
      "{\"user_id\": " + user + ", \"tasks\": 5, \"attributions\": 3}",
      "{\"user_id\": " + user + ", \"tasks\": 5000000}",
      "[1]",
  };
  for (const QByteArray& body : bad) {
    EXPECT_EQ(server_->request("POST", QStringLiteral("/__test/seed"), body, service()).status, 400) << body.toStdString();
  }
  // None of the refused requests may leave a row behind.
  EXPECT_EQ(taskCount(), 0);
  // Raw pulls are refused for user_profiles, for a table name that is not a plain name, and for a
  // page size of 0.
  const QByteArray badPulls[] = {
      "{\"user_id\": " + user + ", \"table\": \"user_profiles\"}",
      "{\"user_id\": " + user + ", \"table\": \"tasks; drop table tasks\"}",
      "{\"user_id\": " + user + ", \"table\": \"tasks\", \"page\": 0}",
  };
  for (const QByteArray& body : badPulls) {
    EXPECT_EQ(server_->request("POST", QStringLiteral("/__test/raw-pull"), body, service()).status, 400)
        << body.toStdString();
  }
  // The routes need the service key.
  EXPECT_EQ(server_->request("POST", QStringLiteral("/__test/seed"), "{\"user_id\": " + user + ", \"tasks\": 1}").status, 403);
  // With no headers, no key is sent, so the outage route also answers 403.
  EXPECT_EQ(server_->request("POST", QStringLiteral("/__test/outage"), "{\"ms\": 1000}").status, 403);
  EXPECT_EQ(taskCount(), 0);
}

}  // namespace
}  // namespace qm::test
