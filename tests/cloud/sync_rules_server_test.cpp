// The server's sync rules against the local Supabase test server: every winning write draws a
// larger `change_seq`, one user's numbers are handed out in commit order, a write that is not newer
// leaves (and answers) the stored row, realtime reports the stored row, and pulls page by
// `change_seq` through the REST subset under its row cap.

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

namespace qm {
namespace {

using test::await;

class SyncRulesServerTest : public test::CloudServerSuite {
 protected:
  struct Account {
    QString id;
    QJsonObject session;
    QByteArray bearer;
  };
  static Account account(const char* who) {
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
    req.setRawHeader("Prefer", "resolution=merge-duplicates,return=representation");
    const QByteArray bytes = body.isObject()  ? QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact)
                             : body.isArray() ? QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact)
                                              : QByteArray();
    return nam_.sendCustomRequest(req, method, bytes);
  }
  // The answer's body; a procedure returning a scalar answers it bare.
  static QByteArray finish(QNetworkReply* reply, int expectStatus = 0) {
    EXPECT_TRUE(test::waitUntil([reply] { return reply->isFinished(); }, 20000));
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    reply->deleteLater();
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
    return QJsonDocument::fromJson(call(a, method, path, body, expectStatus)).array();
  }
  // An upsert as the application sends it; answers the stored row.
  QJsonObject upsert(const Account& a, const QString& table, const QJsonObject& row, const QString& onConflict = {}) {
    const QString path = QStringLiteral("/rest/v1/") + table + QStringLiteral("?select=*") +
                         (onConflict.isEmpty() ? QString() : QStringLiteral("&on_conflict=") + onConflict);
    return rows(a, "POST", path, row, 201).first().toObject();
  }

  static QJsonObject task(const QString& id, const QString& title, const QString& updatedAt) {
    return {{"id", id}, {"title", title}, {"updated_at", updatedAt}};
  }
  static qint64 seq(const QJsonObject& row) { return row.value(u"change_seq").toInteger(); }

  QNetworkAccessManager nam_;
};

TEST_F(SyncRulesServerTest, EveryWinningWriteDrawsALargerNumberWhateverTheClientSends) {
  const Account a = account("seq");
  QJsonObject first = task(QStringLiteral("t1"), QStringLiteral("One"), QStringLiteral("2026-03-01T10:00:00Z"));
  first.insert(u"change_seq", 999999999);  // ignored: the server numbers rows
  const qint64 s1 = seq(upsert(a, QStringLiteral("tasks"), first));
  const qint64 s2 = seq(upsert(a, QStringLiteral("tasks"),
                               task(QStringLiteral("t2"), QStringLiteral("Two"), QStringLiteral("2026-03-01T10:00:00Z"))));
  const qint64 s3 = seq(upsert(a, QStringLiteral("tasks"),
                               task(QStringLiteral("t1"), QStringLiteral("One+"), QStringLiteral("2026-03-01T10:00:01Z"))));
  EXPECT_GT(s1, 0);
  EXPECT_LT(s1, 999999999);
  EXPECT_LT(s1, s2);
  EXPECT_LT(s2, s3);
  // A PATCH that wins is numbered too, and reads carry the number.
  const QJsonArray patched = rows(a, "PATCH", QStringLiteral("/rest/v1/tasks?id=eq.t2"),
                                  QJsonObject{{"title", "Two+"}, {"updated_at", "2026-03-01T11:00:00Z"}});
  ASSERT_EQ(patched.size(), 1);
  EXPECT_GT(seq(patched.first().toObject()), s3);
  const QJsonArray read = rows(a, "GET", QStringLiteral("/rest/v1/tasks?select=id,change_seq&order=change_seq.asc"));
  ASSERT_EQ(read.size(), 2);
  EXPECT_EQ(read.at(0).toObject().value(u"id").toString(), QStringLiteral("t1"));
  EXPECT_EQ(seq(read.at(0).toObject()), s3);
}

// Each synced table, a write older than, as old as, and newer than the stored row.
TEST_F(SyncRulesServerTest, OnlyANewerUpdatedAtReplacesTheStoredRowAndTheAnswerIsTheWinner) {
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
       {{"id", "s"}, {"type", "work"}, {"started_at", "2026-03-01T09:00:00Z"}, {"duration_minutes", 25},
        {"status", "running"}},
       "status",
       "running",
       "completed"},
      {"session_attributions", "session_id,task_id", {{"session_id", "s"}, {"task_id", "t"}}, "deleted_at",
       QJsonValue::Null, "2026-03-01T10:30:00+00:00"},
  };
  struct Case {
    const char* what;
    const char* updatedAt;
    bool wins;
  };
  const Case cases[] = {{"older", "2026-03-01T09:59:59.999Z", false},
                        {"equal", "2026-03-01T18:00:00+08:00", false},
                        {"newer", "2026-03-01T10:00:00.001Z", true}};
  for (const Table& t : tables) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(t.name) + " " + c.what);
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
      EXPECT_EQ(answer, now.first().toObject()) << "the answer is the row as stored";
      EXPECT_EQ(answer.value(QLatin1String(t.column)), c.wins ? t.after : t.before);
      if (c.wins) {
        EXPECT_GT(seq(answer), seq(stored));
      } else {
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
  ASSERT_TRUE(test::waitUntil([&] {
    return call(a, "POST", QStringLiteral("/rest/v1/rpc/test_sync_lock_held"), QJsonObject{{"owner", a.id}}) == "true";
  }, 10000));
  QNetworkReply* second = start(a, "POST", QStringLiteral("/rest/v1/tasks?select=*"),
                                task(QStringLiteral("second"), QStringLiteral("Second"), QStringLiteral("2026-03-01T10:00:00Z")));
  // Another user's writes do not wait for it.
  const qint64 otherSeq = seq(upsert(other, QStringLiteral("tasks"),
                                     task(QStringLiteral("o"), QStringLiteral("Other"), QStringLiteral("2026-03-01T10:00:00Z"))));
  // Meanwhile a pull sees neither row: the second must not be readable before the first.
  EXPECT_EQ(rows(a, "GET", QStringLiteral("/rest/v1/tasks?change_seq=gt.0")).size(), 0);
  EXPECT_FALSE(second->isFinished());

  const qint64 firstSeq = finish(slow, 200).toLongLong();
  const qint64 secondSeq = seq(QJsonDocument::fromJson(finish(second, 201)).array().first().toObject());
  EXPECT_GT(firstSeq, 0);
  EXPECT_LT(firstSeq, otherSeq);
  EXPECT_LT(firstSeq, secondSeq);
}

TEST_F(SyncRulesServerTest, RealtimeReportsTheStoredRowWhenAStaleWriteLoses) {
  const Account a = account("live");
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
  ASSERT_TRUE(test::waitUntil([&] { return client.realtimeJoined(); }, 10000));
  const QJsonObject stored = upsert(a, QStringLiteral("tasks"),
                                    task(QStringLiteral("t"), QStringLiteral("Kept"), QStringLiteral("2026-03-01T10:00:00Z")));
  upsert(a, QStringLiteral("tasks"), task(QStringLiteral("t"), QStringLiteral("Stale"), QStringLiteral("2026-02-01T10:00:00Z")));
  ASSERT_TRUE(test::waitUntil([&] { return changes.size() >= 2; }, 10000));
  for (const auto& [type, record] : changes) {
    EXPECT_EQ(record.value(u"title").toString(), QStringLiteral("Kept")) << type.toStdString();
    EXPECT_EQ(seq(record), seq(stored));
  }
  client.unsubscribe();
}

// The pull: change_seq > cursor, ascending, `limit` rows, until a page comes back short.
TEST_F(SyncRulesServerTest, PullPagesByChangeSeqUnderTheRowCap) {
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
    const int expectPage = std::min(c.page, c.maxRows);
    QSet<QString> ids;
    qint64 cursor = 0;
    int requests = 0;
    for (;;) {
      const QJsonArray page = rows(
          a, "GET",
          QStringLiteral("/rest/v1/tasks?select=id,change_seq&user_id=eq.%1&change_seq=gt.%2&order=change_seq.asc&limit=%3")
              .arg(a.id)
              .arg(cursor)
              .arg(c.page));
      ++requests;
      for (const QJsonValue& r : page) {
        ASSERT_GT(seq(r.toObject()), cursor);
        cursor = seq(r.toObject());
        ids.insert(r.toObject().value(u"id").toString());
      }
      if (page.size() < expectPage) break;
      ASSERT_EQ(page.size(), expectPage);
    }
    EXPECT_EQ(ids.size(), c.tasks);
    EXPECT_EQ(requests, c.expectRequests);
  }
  server_->setMaxRows(1000);
}

}  // namespace
}  // namespace qm
