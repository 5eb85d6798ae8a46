/*
 * Builds simulated devices for sync tests against the test server, plus helpers that read and
 * write rows past the users' own access rules. A SyncDevice holds an AuthService, a SyncStore
 * built over it, a HookedCloudClient wrapping a real Supabase client, and a SupabaseSyncService
 * over the client, the store and the auth service. signedInDevice fills these in that order and
 * gives the client a session minted for the user. HookedCloudClient counts selects and upserts per
 * table and awaits a test's hooks around them. serverUpsert and serverRows call the REST endpoint
 * with the service key instead of a user's session.
 */
#include "sync_devices.h"

#include "base/log.h"
#include "data/sync/client/storage.h"
#include "data/sync/client/supabase_client.h"
#include "support/await.h"

#include <QJsonDocument>
#include <QUrlQuery>
#include <QUuid>

#include <gtest/gtest.h>

namespace qm::test {

// Only selects (selectOne included) and upserts are counted; rpc and session calls are not.
int HookedCloudClient::requests() const {
  int n = 0;
  for (const int v : selects) n += v;
  for (const int v : upserts) n += v;
  return n;
}

QCoro::Task<QJsonArray> HookedCloudClient::select(CloudSelect query) {
  ++selects[query.table];
  // The table name is copied before the query is moved into the inner client, because the hook
  // still needs it afterwards.
  const QString table = query.table;
  QJsonArray rows = co_await inner_->select(std::move(query));
  // The hook gets a pointer to the rows, so whatever it changes is what the caller receives.
  if (afterSelect) co_await afterSelect(table, &rows);
  co_return rows;
}

QCoro::Task<std::optional<QJsonObject>> HookedCloudClient::selectOne(CloudSelect query) {
  // selectOne counts under the same per-table counter as select but runs no hook.
  ++selects[query.table];
  co_return co_await inner_->selectOne(std::move(query));
}

QCoro::Task<QJsonObject> HookedCloudClient::upsert(QString table, QJsonObject row, QString onConflict) {
  // The count goes up before the request is sent, so an upsert that fails is counted too.
  ++upserts[table];
  if (beforeUpsert) co_await beforeUpsert(table, row);
  const QJsonObject stored = co_await inner_->upsert(table, row, onConflict);
  if (afterUpsert) co_await afterUpsert(table, stored);
  co_return stored;
}

// auth is declared before store in SyncDevice, so it is already constructed when the store takes
// it.
SyncDevice::SyncDevice(const Clock& clock) : store(auth, clock) {}

SyncDevice::~SyncDevice() {
  // The service unsubscribes through the client: it goes first.
  sync.reset();
}

std::pair<QString, QString> newCloudUser(CloudTestServer& server, const QString& localPart) {
  // An 8-hex-digit slice of a fresh UUID keeps emails apart across tests that share one server.
  const QString email = localPart + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::Id128).left(8) +
                        QStringLiteral("@example.com");
  const QString id = server.createUser(email).value(QStringLiteral("id")).toString();
  return {id, email};
}

namespace {
QList<std::pair<QByteArray, QByteArray>> serviceHeaders(CloudTestServer& server) {
  const QByteArray key = server.serviceKey().toUtf8();
  // The service key goes into both the apikey header and the bearer token.
  return {{"apikey", key}, {"Authorization", "Bearer " + key}};
}
}  // namespace

std::unique_ptr<SyncDevice> signedInDevice(CloudTestServer& server, const QString& userId, const QString& email,
                                           const Clock& clock) {
  auto d = std::make_unique<SyncDevice>(clock);
  d->userId = userId;
  d->email = email;
  CloudClientOptions o;
  o.url = server.url();
  o.anonKey = server.anonKey();
  o.log = [](const QString& line) { log::debug(line); };
  // Each device gets its own in-memory storage, so sessions of different devices never mix.
  o.storage = std::make_shared<cloud::MemoryStorage>();
  o.requestTimeoutMs = 5000;
  d->client = std::make_unique<HookedCloudClient>(std::make_unique<cloud::SupabaseClient>(o));
  // The client gets its session by reading a callback link built around a freshly minted session.
  await(d->client->sessionFromLink(CloudTestServer::callbackLink(server.mintSession(email))));
  // The auth service is never attached to the client here; its snapshot is set by hand, so the
  // device already counts as signed in when the sync service is made.
  d->auth.setSnapshot(AuthStateSnapshot{true, AuthUser{userId, email}});
  // The sync service comes last, once the client holds a session and auth reports the user.
  d->sync = std::make_unique<SupabaseSyncService>(*d->client, d->store.repos(), d->auth, clock);
  return d;
}

QJsonObject serverUpsert(CloudTestServer& server, const QString& table, const QJsonObject& row) {
  auto headers = serviceHeaders(server);
  headers.append(std::pair<QByteArray, QByteArray>("Prefer", "return=representation,resolution=merge-duplicates"));
  // session_attributions rows are keyed by session and task together, so that conflict target must
  // be named; other tables merge on their primary key.
  const QString conflict = table == QLatin1String("session_attributions") ? QStringLiteral("?on_conflict=session_id,task_id")
                                                                          : QString();
  const auto reply = server.request("POST", QStringLiteral("/rest/v1/") + table + conflict,
                                    QJsonDocument(row).toJson(QJsonDocument::Compact), headers);
  // Only the status class is checked: any 2xx passes, and the body is printed when it fails.
  EXPECT_EQ(reply.status / 100, 2) << reply.body.toStdString();
  const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
  // With return=representation the answer is an array of the stored rows, whose first entry is the
  // written row; an object answer is returned as it is.
  return doc.isArray() ? doc.array().first().toObject() : doc.object();
}

QJsonArray serverRows(CloudTestServer& server, const QString& table, const QString& userId) {
  const auto reply = server.request(
      "GET", QStringLiteral("/rest/v1/%1?user_id=eq.%2&order=change_seq.asc").arg(table, userId), {},
      serviceHeaders(server));
  EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
  return QJsonDocument::fromJson(reply.body).array();
}

}  // namespace qm::test
