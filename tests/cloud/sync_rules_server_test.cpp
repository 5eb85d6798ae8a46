// The server's sync rules against the local Supabase test server: every winning write draws a
// larger `change_seq`, one user's numbers are handed out in commit order, a write that is not newer
// leaves (and answers) the stored row, realtime reports the stored row, and pulls page by
// `change_seq` through the REST subset under its row cap. Hostile rows a signed-in user can send are
// refused one by one with a constraint error; client clocks ahead of the server are clamped; applying
// the schema again while a user writes keeps every rule.

#include "data/sync/client/storage.h"
#include "data/sync/client/supabase_client.h"
#include "support/await.h"
#include "support/cloud_server_suite.h"
#include "support/cloud_test_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QUrlQuery>
#include <QUuid>

#include <gtest/gtest.h>

#include <vector>

namespace qm {
namespace {

using test::await;

// Each test talks to the suite's server_ through one network manager, as real users whose sessions
// the server mints.
class SyncRulesServerTest : public test::CloudServerSuite {
 protected:
  // bearer holds the ready Authorization header value for the user's access token.
  struct Account {
    QString id;
    QJsonObject session;
    QByteArray bearer;
  };
  static Account account(const char* who) {
    // A 10-character UUID slice keeps emails unique when tests and loop rounds share a server.
    const QString email = QLatin1String(who) + QStringLiteral("-") +
                          QUuid::createUuid().toString(QUuid::Id128).left(10) + QStringLiteral("@example.com");
    Account a;
    a.id = server_->createUser(email).value(u"id").toString();
    a.session = server_->mintSession(email);
    a.bearer = "Bearer " + a.session.value(u"access_token").toString().toUtf8();
    return a;
  }

  // A request that runs while the test goes on; the answer is read once it has finished.
  QNetworkReply* start(const Account& a, const QByteArray& method, const QString& path, const QJsonValue& body = {}) {
    QNetworkRequest req(QUrl(server_->url() + path));
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    req.setRawHeader("apikey", server_->anonKey().toUtf8());
    req.setRawHeader("Authorization", a.bearer);
    // Every request asks for merge on conflict and for the stored rows back, so a POST acts as an
    // upsert and its answer shows the winning row.
    req.setRawHeader("Prefer", "resolution=merge-duplicates,return=representation");
    // Objects and arrays are sent compact; any other value, such as the default null, sends an
    // empty body.
    const QByteArray bytes = body.isObject()  ? QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact)
                             : body.isArray() ? QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact)
                                              : QByteArray();
    return nam_.sendCustomRequest(req, method, bytes);
  }
  // The answer's body; a procedure returning a scalar answers it bare.
  static QByteArray finish(QNetworkReply* reply, int expectStatus = 0) {
    // Waits up to 20 seconds on the event loop; a reply that has not finished fails the
    // expectation but is still read and released.
    EXPECT_TRUE(test::waitUntil([reply] { return reply->isFinished(); }, 20000));
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    // deleteLater releases the reply once control returns to the event loop, after its body has
    // been read.
    reply->deleteLater();
    // An expected status of 0 skips the check, for callers that judge the body themselves.
    if (expectStatus) {
      EXPECT_EQ(status, expectStatus) << body.toStdString();
    }
    return body;
  }
  QByteArray call(const Account& a, const QByteArray& method, const QString& path, const QJsonValue& body = {},
                  int expectStatus = 0) {
    return finish(start(a, method, path, body), expectStatus);
  }
  QJsonArray rows(const Account& a, const QByteArray& method, const QString& path, const QJsonValue& body = {},
                  int expectStatus = 200) {
    // A body that is not a JSON array, such as an error object, yields an empty array.
    return QJsonDocument::fromJson(call(a, method, path, body, expectStatus)).array();
  }
  // An upsert as the application sends it; answers the stored row.
  QJsonObject upsert(const Account& a, const QString& table, const QJsonObject& row, const QString& onConflict = {}) {
    // select=* makes the answer carry every column, change_seq and updated_at included.
    const QString path = QStringLiteral("/rest/v1/") + table + QStringLiteral("?select=*") +
                         (onConflict.isEmpty() ? QString() : QStringLiteral("&on_conflict=") + onConflict);
    // Expects 201 and answers the first returned row.
    return rows(a, "POST", path, row, 201).first().toObject();
  }

  // A request with the service key (the test server's own routes).
  QNetworkReply* startService(const QString& path, const QJsonObject& body) {
    // Only the apikey header is set, with the service key; these routes are not called as any
    // user.
    QNetworkRequest req(QUrl(server_->url() + path));
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    req.setRawHeader("apikey", server_->serviceKey().toUtf8());
    return nam_.post(req, QJsonDocument(body).toJson(QJsonDocument::Compact));
  }

  static QJsonObject task(const QString& id, const QString& title, const QString& updatedAt) {
    return {{"id", id}, {"title", title}, {"updated_at", updatedAt}};
  }
  // Reads the number as a 64-bit integer, and 0 when the column is missing.
  static qint64 seq(const QJsonObject& row) { return row.value(u"change_seq").toInteger(); }

  // One manager serves all requests of a test, so several can be in flight at once.
  QNetworkAccessManager nam_;
};

TEST_F(SyncRulesServerTest, EveryWinningWriteDrawsALargerNumberWhateverTheClientSends) {
  const Account a = account("seq");
  QJsonObject first = task(QStringLiteral("t1"), QStringLiteral("One"), QStringLiteral("2026-03-01T10:00:00Z"));
  // The test's own number is far larger than anything the server draws, so s1 below it shows it
  // was replaced.
  first.insert(u"change_seq", 999999999);  // ignored: the server numbers rows
  const qint64 s1 = seq(upsert(a, QStringLiteral("tasks"), first));
  const qint64 s2 =
      seq(upsert(a, QStringLiteral("tasks"),
                 task(QStringLiteral("t2"), QStringLiteral("Two"), QStringLiteral("2026-03-01T10:00:00Z"))));
  const qint64 s3 =
      seq(upsert(a, QStringLiteral("tasks"),
                 task(QStringLiteral("t1"), QStringLiteral("One+"), QStringLiteral("2026-03-01T10:00:01Z"))));
  // Each later upsert, the rewrite of t1 included, gets a larger number than the one before.
  EXPECT_GT(s1, 0);
  EXPECT_LT(s1, 999999999);
  EXPECT_LT(s1, s2);
  EXPECT_LT(s2, s3);
  // A PATCH that wins is numbered too, and reads carry the number.
  const QJsonArray patched = rows(a, "PATCH", QStringLiteral("/rest/v1/tasks?id=eq.t2"),
                                  QJsonObject{{"title", "Two+"}, {"updated_at", "2026-03-01T11:00:00Z"}});
  ASSERT_EQ(patched.size(), 1);
  EXPECT_GT(seq(patched.first().toObject()), s3);
  // In ascending order t1, last numbered at s3, comes before t2, whose PATCH drew a number after
  // s3.
  const QJsonArray read = rows(a, "GET", QStringLiteral("/rest/v1/tasks?select=id,change_seq&order=change_seq.asc"));
  ASSERT_EQ(read.size(), 2);
  EXPECT_EQ(read.at(0).toObject().value(u"id").toString(), QStringLiteral("t1"));
  EXPECT_EQ(seq(read.at(0).toObject()), s3);
}

// Each synced table, a write older than, as old as, and newer than the stored row.
TEST_F(SyncRulesServerTest, OnlyANewerUpdatedAtReplacesTheStoredRowAndTheAnswerIsTheWinner) {
  // Each table gets one stored row, then one competing write that changes `column` from `before`
  // to `after`.
  struct Table {
    const char* name;
    const char* onConflict;
    QJsonObject row;
    const char* column;  // a column the competing write changes
    QJsonValue before;
    QJsonValue after;
  };
  const Table tables[] = {
      {"tasks", "", {{"id", "t"}, {"title", "Stored"}}, "title", "Stored", "Incoming"},
      {"pomodoro_sessions",
       "",
       {{"id", "s"},
        {"type", "work"},
        {"started_at", "2026-03-01T09:00:00Z"},
        {"duration_minutes", 25},
        {"status", "running"}},
       "status",
       "running",
       "completed"},
      {"session_attributions",
       "session_id,task_id",
       {{"session_id", "s"}, {"task_id", "t"}},
       "deleted_at",
       QJsonValue::Null,
       "2026-03-01T10:30:00+00:00"},
  };
  struct Case {
    const char* what;
    const char* updatedAt;
    bool wins;
  };
  // Around the stored stamp of 10:00:00Z: one millisecond older, the same instant written as 18:00
  // at +08:00, and one millisecond newer; only the newer one may win, so equal stamps keep the
  // stored row.
  const Case cases[] = {{"older", "2026-03-01T09:59:59.999Z", false},
                        {"equal", "2026-03-01T18:00:00+08:00", false},
                        {"newer", "2026-03-01T10:00:00.001Z", true}};
  for (const Table& t : tables) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(t.name) + " " + c.what);
      // A reset and a fresh account for each pair, so each table starts with exactly one row.
      server_->reset();
      const Account a = account("lww");
      QJsonObject row = t.row;
      row.insert(u"updated_at", QStringLiteral("2026-03-01T10:00:00Z"));
      const QJsonObject stored = upsert(a, QString::fromLatin1(t.name), row, QString::fromLatin1(t.onConflict));
      row.insert(u"updated_at", QString::fromLatin1(c.updatedAt));
      row.insert(QLatin1String(t.column), t.after);
      const QJsonObject answer = upsert(a, QString::fromLatin1(t.name), row, QString::fromLatin1(t.onConflict));
      const QJsonArray now = rows(a, "GET", QStringLiteral("/rest/v1/") + QLatin1String(t.name));
      ASSERT_EQ(now.size(), 1);
      // Whether the write won or lost, its answer equals what a read returns afterwards.
      EXPECT_EQ(answer, now.first().toObject()) << "the answer is the row as stored";
      EXPECT_EQ(answer.value(QLatin1String(t.column)), c.wins ? t.after : t.before);
      if (c.wins) {
        EXPECT_GT(seq(answer), seq(stored));
      } else {
        // A losing write leaves the whole row untouched, change_seq included.
        EXPECT_EQ(answer, stored);
      }
    }
  }
}

TEST_F(SyncRulesServerTest, ASecondWriterOfTheSameUserIsNumberedAfterTheFirstCommits) {
  const Account a = account("writer");
  const Account other = account("other");
  // The first writer draws its number, then keeps its transaction open.
  QNetworkReply* slow = start(a, "POST", QStringLiteral("/rest/v1/rpc/test_write_slowly"),
                              QJsonObject{{"task_id", "first"}, {"hold_seconds", 3}});
  // Polls the helper procedure until it answers the bare text true for this owner; only then does
  // the second write start.
  ASSERT_TRUE(test::waitUntil(
      [&] {
        return call(a, "POST", QStringLiteral("/rest/v1/rpc/test_sync_lock_held"), QJsonObject{{"owner", a.id}}) ==
               "true";
      },
      10000));
  // The same user writes again, so this insert has to wait for the held transaction.
  QNetworkReply* second =
      start(a, "POST", QStringLiteral("/rest/v1/tasks?select=*"),
            task(QStringLiteral("second"), QStringLiteral("Second"), QStringLiteral("2026-03-01T10:00:00Z")));
  // Another user's writes do not wait for it.
  const qint64 otherSeq =
      seq(upsert(other, QStringLiteral("tasks"),
                 task(QStringLiteral("o"), QStringLiteral("Other"), QStringLiteral("2026-03-01T10:00:00Z"))));
  // Meanwhile a pull sees neither row: the second must not be readable before the first.
  EXPECT_EQ(rows(a, "GET", QStringLiteral("/rest/v1/tasks?change_seq=gt.0")).size(), 0);
  // The second insert is still blocked, which matches the empty read just before.
  EXPECT_FALSE(second->isFinished());

  // The slow procedure answers its change_seq as a bare number.
  const qint64 firstSeq = finish(slow, 200).toLongLong();
  const qint64 secondSeq = seq(QJsonDocument::fromJson(finish(second, 201)).array().first().toObject());
  EXPECT_GT(firstSeq, 0);
  // The other user's write finished while the first transaction was still open, yet it got a
  // larger number; the same user's second write is numbered after the first.
  EXPECT_LT(firstSeq, otherSeq);
  EXPECT_LT(firstSeq, secondSeq);
}

TEST_F(SyncRulesServerTest, RealtimeReportsTheStoredRowWhenAStaleWriteLoses) {
  const Account a = account("live");
  // A real client is used here instead of raw requests, because realtime needs a subscribed
  // channel.
  CloudClientOptions o;
  o.url = server_->url();
  o.anonKey = server_->anonKey();
  o.storage = std::make_shared<cloud::MemoryStorage>();
  cloud::SupabaseClient client(o);
  const QJsonObject& s = a.session;
  const QUrl link = test::CloudTestServer::callbackLink(s);
  await(client.sessionFromLink(link));

  QList<std::pair<QString, QJsonObject>> changes;
  client.subscribe(QStringLiteral("sync:") + a.id, {QStringLiteral("tasks")},
                   [&changes](const QString&, const QString& type, const std::optional<QJsonObject>& record) {
                     changes.append({type, record.value_or(QJsonObject())});
                   });
  // The test waits for the join before writing, so neither change can be sent before the client
  // listens.
  ASSERT_TRUE(test::waitUntil([&] { return client.realtimeJoined(); }, 10000));
  const QJsonObject stored =
      upsert(a, QStringLiteral("tasks"),
             task(QStringLiteral("t"), QStringLiteral("Kept"), QStringLiteral("2026-03-01T10:00:00Z")));
  // The stale write carries an older stamp than the stored row and loses.
  upsert(a, QStringLiteral("tasks"),
         task(QStringLiteral("t"), QStringLiteral("Stale"), QStringLiteral("2026-02-01T10:00:00Z")));
  // Two changes are expected, the insert and the losing upsert; both must show the stored Kept row
  // and its number, never the rejected title.
  ASSERT_TRUE(test::waitUntil([&] { return changes.size() >= 2; }, 10000));
  for (const auto& [type, record] : changes) {
    EXPECT_EQ(record.value(u"title").toString(), QStringLiteral("Kept")) << type.toStdString();
    EXPECT_EQ(seq(record), seq(stored));
  }
  client.unsubscribe();
}

// The pull: change_seq > cursor, ascending, `limit` rows, until a page comes back short.
TEST_F(SyncRulesServerTest, PullPagesByChangeSeqUnderTheRowCap) {
  // Tasks seeded, the server's row cap, the limit asked for, and how many GETs the paging should
  // take.
  struct Case {
    int tasks;
    int maxRows;
    int page;
    int expectRequests;
  };
  // 1000 is Supabase's cap; asking more than the cap gets the cap, silently.
  const Case cases[] = {{2345, 1000, 1000, 3}, {2345, 1000, 1500, 3}, {50, 1000, 7, 8}, {49, 7, 7, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.tasks) + " tasks, cap " + std::to_string(c.maxRows) + ", page " +
                 std::to_string(c.page));
    server_->reset();
    const Account a = account("pull");
    ASSERT_EQ(server_->seed(a.id, c.tasks, 0).value(u"tasks").toInt(), c.tasks);
    server_->setMaxRows(c.maxRows);
    // A full page holds the smaller of the limit and the cap.
    const int expectPage = std::min(c.page, c.maxRows);
    QSet<QString> ids;
    qint64 cursor = 0;
    int requests = 0;
    for (;;) {
      const QJsonArray page =
          rows(a, "GET",
               QStringLiteral(
                   "/rest/v1/tasks?select=id,change_seq&user_id=eq.%1&change_seq=gt.%2&order=change_seq.asc&limit=%3")
                   .arg(a.id)
                   .arg(cursor)
                   .arg(c.page));
      ++requests;
      for (const QJsonValue& r : page) {
        // Each row's number is above the cursor, which then moves to it, so after a page the
        // cursor is at the page's largest number.
        ASSERT_GT(seq(r.toObject()), cursor);
        cursor = seq(r.toObject());
        ids.insert(r.toObject().value(u"id").toString());
      }
      // A page shorter than a full one, an empty page included, ends the pull; any other page must
      // be exactly full.
      if (page.size() < expectPage) break;
      ASSERT_EQ(page.size(), expectPage);
    }
    EXPECT_EQ(ids.size(), c.tasks);
    EXPECT_EQ(requests, c.expectRequests);
  }
  // The cap is put back for later tests on the same server.
  server_->setMaxRows(1000);
}

// Every value a signed-in user can send through REST that the rules refuse: a per-row 4xx with the
// database's code (class 23 for the rules), never a 5xx, and the next row syncs as usual.
TEST_F(SyncRulesServerTest, HostileRowsAreRefusedOneByOneAndTheNextRowSyncs) {
  const Account a = account("hostile");
  const Account other = account("victim");
  // Computed at run time, because the future limit is measured from the server's current clock.
  const QString twoDaysAhead = QDateTime::currentDateTimeUtc().addDays(2).toString(Qt::ISODateWithMs);
  const QJsonObject session{{"type", "work"},
                            {"started_at", "2026-03-01T09:00:00Z"},
                            {"ended_at", "2026-03-01T09:25:00Z"},
                            {"duration_minutes", 25},
                            {"status", "completed"},
                            {"updated_at", "2026-03-01T09:25:00Z"}};
  const QJsonObject taskRow{{"title", "T"}, {"updated_at", "2026-03-01T09:25:00Z"}};
  const QJsonObject attribution{{"task_id", "t"}, {"updated_at", "2026-03-01T09:25:00Z"}};
  // What is spoiled, the table, a valid base row, the values that spoil it, and the expected HTTP
  // status and database error code.
  struct Case {
    const char* what;
    const char* table;
    QJsonObject base;
    QJsonObject change;
    int status;
    const char* code;
  };
  const Case cases[] = {
      {"start 3000 BC", "pomodoro_sessions", session, {{"started_at", "3000-01-01 BC"}}, 400, "23514"},
      {"start -infinity", "pomodoro_sessions", session, {{"started_at", "-infinity"}}, 400, "23514"},
      {"start infinity",
       "pomodoro_sessions",
       session,
       {{"started_at", "infinity"}, {"ended_at", QJsonValue::Null}},
       400,
       "23514"},
      {"end infinity", "pomodoro_sessions", session, {{"ended_at", "infinity"}}, 400, "23514"},
      {"end before start", "pomodoro_sessions", session, {{"ended_at", "2026-03-01T08:59:59Z"}}, 400, "23514"},
      {"start before 2000",
       "pomodoro_sessions",
       session,
       {{"started_at", "1999-12-31T23:59:59Z"}, {"ended_at", QJsonValue::Null}},
       400,
       "23514"},
      {"start two days ahead",
       "pomodoro_sessions",
       session,
       {{"started_at", twoDaysAhead}, {"ended_at", QJsonValue::Null}},
       400,
       "23514"},
      {"negative minutes", "pomodoro_sessions", session, {{"duration_minutes", -1}}, 400, "23514"},
      {"more than a day of minutes", "pomodoro_sessions", session, {{"duration_minutes", 1441}}, 400, "23514"},
      {"minutes beyond an integer", "pomodoro_sessions", session, {{"duration_minutes", 2147483648.0}}, 400, "22003"},
      {"unknown status", "pomodoro_sessions", session, {{"status", "done!"}}, 400, "23514"},
      {"created infinity", "pomodoro_sessions", session, {{"created_at", "infinity"}}, 400, "23514"},
      {"deleted -infinity", "pomodoro_sessions", session, {{"deleted_at", "-infinity"}}, 400, "23514"},
      {"updated infinity", "pomodoro_sessions", session, {{"updated_at", "infinity"}}, 400, "23514"},
      {"updated -infinity", "pomodoro_sessions", session, {{"updated_at", "-infinity"}}, 400, "23514"},
      {"not a time", "pomodoro_sessions", session, {{"started_at", "soon"}}, 400, "22007"},
      {"another user's session", "pomodoro_sessions", session, {{"user_id", other.id}}, 403, "42501"},
      {"task updated infinity", "tasks", taskRow, {{"updated_at", "infinity"}}, 400, "23514"},
      {"task created -infinity", "tasks", taskRow, {{"created_at", "-infinity"}}, 400, "23514"},
      {"task deleted in 1990", "tasks", taskRow, {{"deleted_at", "1990-01-01T00:00:00Z"}}, 400, "23514"},
      {"another user's task", "tasks", taskRow, {{"user_id", other.id}}, 403, "42501"},
      {"attribution updated infinity", "session_attributions", attribution, {{"updated_at", "infinity"}}, 400, "23514"},
      {"attribution created 3000 BC",
       "session_attributions",
       attribution,
       {{"created_at", "3000-01-01 BC"}},
       400,
       "23514"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString table = QString::fromLatin1(c.table);
    const QString key =
        table == QStringLiteral("session_attributions") ? QStringLiteral("session_id") : QStringLiteral("id");
    QJsonObject row = c.base;
    // Each bad row gets its own key bad-n, so a refused row never collides with another case's
    // row.
    row.insert(key, QStringLiteral("bad-%1").arg(++n));
    // The spoiling values overwrite columns of the base row or add new ones.
    for (auto it = c.change.begin(); it != c.change.end(); ++it) row.insert(it.key(), it.value());
    // Attribution rows are upserted on session and task together; the other tables on their id.
    const QString path =
        QStringLiteral("/rest/v1/") + table + QStringLiteral("?select=*") +
        (key == QStringLiteral("session_id") ? QStringLiteral("&on_conflict=session_id,task_id") : QString());
    // The refusal body is the database error as JSON, with its code and a non-empty message.
    const QJsonObject refusal = QJsonDocument::fromJson(call(a, "POST", path, row, c.status)).object();
    EXPECT_EQ(refusal.value(u"code").toString(), QLatin1String(c.code));
    EXPECT_FALSE(refusal.value(u"message").toString().isEmpty());
    // The next row of the same table goes through.
    QJsonObject good = c.base;
    // The good row reuses the case's number, so each case adds one good row that the final sweep
    // ignores.
    good.insert(key, QStringLiteral("good-%1").arg(n));
    EXPECT_EQ(
        upsert(a, table, good, key == QStringLiteral("session_id") ? QStringLiteral("session_id,task_id") : QString())
            .value(key)
            .toString(),
        QStringLiteral("good-%1").arg(n));
  }
  // Afterwards no table holds a row whose id or session_id starts with bad-.
  for (const char* table : {"tasks", "pomodoro_sessions", "session_attributions"}) {
    SCOPED_TRACE(table);
    for (const QJsonValue& r : rows(a, "GET", QStringLiteral("/rest/v1/") + QLatin1String(table)))
      EXPECT_FALSE(r.toObject().value(u"id").toString().startsWith(QStringLiteral("bad-")) ||
                   r.toObject().value(u"session_id").toString().startsWith(QStringLiteral("bad-")));
  }
  // The victim sees no tasks, so none of the rows that named them as owner was stored.
  EXPECT_TRUE(rows(other, "GET", QStringLiteral("/rest/v1/tasks")).isEmpty());
}

// A stamp more than 5 minutes ahead of the server is stored as the server's clock, so later real
// edits still win; one within 5 minutes is kept; a far-future stamp stored before the rule yields.
TEST_F(SyncRulesServerTest, ClientClocksAheadOfTheServerAreClamped) {
  const Account a = account("clock");
  // before is taken ahead of the write; the clamped stamp must fall between it and the time after
  // the answer, with 5 seconds of slack each way.
  const QDateTime before = QDateTime::currentDateTimeUtc();
  const QJsonObject ahead =
      upsert(a, QStringLiteral("tasks"),
             task(QStringLiteral("t"), QStringLiteral("Year ahead"), before.addYears(1).toString(Qt::ISODateWithMs)));
  const QDateTime stored = QDateTime::fromString(ahead.value(u"updated_at").toString(), Qt::ISODateWithMs);
  EXPECT_GE(stored, before.addSecs(-5));
  EXPECT_LE(stored, QDateTime::currentDateTimeUtc().addSecs(5));
  // A stamp one second past now is newer than the clamped stored stamp, so this edit wins.
  const QJsonObject edit = upsert(a, QStringLiteral("tasks"),
                                  task(QStringLiteral("t"), QStringLiteral("Real edit"),
                                       QDateTime::currentDateTimeUtc().addSecs(1).toString(Qt::ISODateWithMs)));
  EXPECT_EQ(edit.value(u"title").toString(), QStringLiteral("Real edit"));

  // 240 seconds ahead is inside the 5-minute allowance and is stored exactly as sent.
  const QString soon = QDateTime::currentDateTimeUtc().addSecs(240).toString(Qt::ISODateWithMs);
  const QJsonObject within =
      upsert(a, QStringLiteral("tasks"), task(QStringLiteral("u"), QStringLiteral("Soon"), soon));
  EXPECT_EQ(QDateTime::fromString(within.value(u"updated_at").toString(), Qt::ISODateWithMs),
            QDateTime::fromString(soon, Qt::ISODateWithMs));

  for (const char* legacyStamp : {"2030-01-01T00:00:00Z", "infinity"}) {
    SCOPED_TRACE(legacyStamp);
    // The first four characters of each stamp keep the two ids apart.
    const QString id = QStringLiteral("legacy-") + QLatin1String(legacyStamp).left(4);
    // The schema route writes these rows as if they had been stored before the rule existed, with
    // a far-future stamp and with infinity.
    const auto applied = server_->request(
        "POST", QStringLiteral("/__test/schema"),
        QJsonDocument(
            QJsonObject{{"legacy_rows", QJsonObject{{"tasks", QJsonArray{QJsonObject{{"id", id},
                                                                                     {"user_id", a.id},
                                                                                     {"title", "Frozen"},
                                                                                     {"updated_at", legacyStamp}}}}}}})
            .toJson(QJsonDocument::Compact),
        {{"apikey", server_->serviceKey().toUtf8()}});
    ASSERT_EQ(applied.status, 200) << applied.body.toStdString();
    // An edit stamped now replaces the frozen row even though the stored stamp is later.
    const QJsonObject thawed =
        upsert(a, QStringLiteral("tasks"),
               task(id, QStringLiteral("Edited"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)));
    EXPECT_EQ(thawed.value(u"title").toString(), QStringLiteral("Edited"));
  }
}

// The schema applied again while a user writes: writes wait for it and then meet every rule, so a
// stale write never wins and a winning one is numbered after everything before it.
TEST_F(SyncRulesServerTest, ApplyingTheSchemaAgainUnderLiveWritesKeepsEveryRule) {
  const Account a = account("live-apply");
  const QJsonObject newest =
      upsert(a, QStringLiteral("tasks"),
             task(QStringLiteral("t"), QStringLiteral("Newest"), QStringLiteral("2026-03-01T12:00:00Z")));
  // last holds the highest change_seq seen so far.
  qint64 last = seq(newest);
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    // The schema is applied again while the writes below are already in flight.
    QNetworkReply* apply = startService(QStringLiteral("/__test/schema"), {});
    std::vector<QNetworkReply*> stale;
    std::vector<QNetworkReply*> fresh;
    // Per round, twelve stale writes to t, stamped 11:00 through 11:11 and so older than Newest's
    // 12:00, and twelve new rows whose ids are unique across rounds.
    for (int i = 0; i < 12; ++i) {
      stale.push_back(start(a, "POST", QStringLiteral("/rest/v1/tasks?select=*"),
                            task(QStringLiteral("t"), QStringLiteral("Stale"),
                                 QStringLiteral("2026-03-01T11:%1:00Z").arg(i, 2, 10, QLatin1Char('0')))));
      fresh.push_back(start(a, "POST", QStringLiteral("/rest/v1/tasks?select=*"),
                            task(QStringLiteral("f%1-%2").arg(round).arg(i), QStringLiteral("Fresh"),
                                 QStringLiteral("2026-03-01T10:00:00Z"))));
    }
    // The apply route answers how long it took as a number under ms.
    EXPECT_EQ(QJsonDocument::fromJson(finish(apply, 200)).object().value(u"ms").isDouble(), true);
    for (QNetworkReply* r : stale) {
      const QJsonObject answer = QJsonDocument::fromJson(finish(r, 201)).array().first().toObject();
      // Every stale write loses and answers the stored Newest row with its original number.
      EXPECT_EQ(answer.value(u"title").toString(), QStringLiteral("Newest"));
      EXPECT_EQ(seq(answer), seq(newest));
    }
    for (QNetworkReply* r : fresh) {
      const qint64 s = seq(QJsonDocument::fromJson(finish(r, 201)).array().first().toObject());
      // Every new row is numbered above everything that existed before this round.
      EXPECT_GT(s, last);
    }
    // With descending order and limit 1, last becomes the round's largest number for the next
    // round's check.
    for (const QJsonValue& r :
         rows(a, "GET", QStringLiteral("/rest/v1/tasks?select=change_seq&order=change_seq.desc&limit=1")))
      last = seq(r.toObject());
  }
  // After all rounds t still holds Newest with the number it got at the start.
  const QJsonArray now = rows(a, "GET", QStringLiteral("/rest/v1/tasks?id=eq.t"));
  ASSERT_EQ(now.size(), 1);
  EXPECT_EQ(now.first().toObject().value(u"title").toString(), QStringLiteral("Newest"));
  EXPECT_EQ(seq(now.first().toObject()), seq(newest));
}

}  // namespace
}  // namespace qm
