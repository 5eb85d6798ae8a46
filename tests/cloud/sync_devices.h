#pragma once

// Devices of cloud users against the local Supabase test server, for tests of the sync service:
// each device has its own store, its own signed-in client (a session of its own) and a sync service
// over both. The client is wrapped so a test can count requests and act between them.

#include "data/sync/auth_service.h"
#include "data/sync/cloud_client.h"
#include "data/sync/supabase_sync_service.h"
#include "support/cloud_test_server.h"
#include "support/sync_store.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

#include <functional>
#include <memory>

namespace qm::test {

// Forwards every call to the real client. Hooks run before a select answers (and may change the
// rows) and around an upsert; they may await.
class HookedCloudClient final : public CloudClient {
 public:
  explicit HookedCloudClient(std::unique_ptr<CloudClient> inner) : inner_(std::move(inner)) {}

  std::function<QCoro::Task<>(QString table, QJsonArray* rows)> afterSelect;
  std::function<QCoro::Task<>(QString table, QJsonObject row)> beforeUpsert;
  std::function<QCoro::Task<>(QString table, QJsonObject stored)> afterUpsert;
  QHash<QString, int> selects;  // requests per table
  QHash<QString, int> upserts;

  int requests() const;

  QCoro::Task<> restoreSession() override { return inner_->restoreSession(); }
  std::optional<CloudUser> currentUser() const override { return inner_->currentUser(); }
  void setAuthListener(AuthListener l) override { inner_->setAuthListener(std::move(l)); }
  QCoro::Task<LinkSession> readLink(QUrl link) override { return inner_->readLink(std::move(link)); }
  QCoro::Task<> adoptLinkSession(LinkSession s) override { return inner_->adoptLinkSession(std::move(s)); }
  QCoro::Task<CloudUser> sessionFromLink(QUrl link) override { return inner_->sessionFromLink(std::move(link)); }
  QCoro::Task<> refreshSession() override { return inner_->refreshSession(); }
  QCoro::Task<> signOut() override { return inner_->signOut(); }
  QCoro::Task<QJsonArray> select(CloudSelect query) override;
  QCoro::Task<std::optional<QJsonObject>> selectOne(CloudSelect query) override;
  QCoro::Task<QJsonObject> upsert(QString table, QJsonObject row, QString onConflict) override;
  QCoro::Task<QJsonArray> rpc(QString name, QJsonObject params) override {
    return inner_->rpc(std::move(name), std::move(params));
  }
  void subscribe(QString channel, QStringList tables, ChangeListener listener) override {
    inner_->subscribe(std::move(channel), std::move(tables), std::move(listener));
  }
  void unsubscribe() override { inner_->unsubscribe(); }
  bool realtimeJoined() const override { return inner_->realtimeJoined(); }
  void setRealtimeJoinListener(std::function<void()> l) override { inner_->setRealtimeJoinListener(std::move(l)); }

 private:
  std::unique_ptr<CloudClient> inner_;
};

struct SyncDevice {
  explicit SyncDevice(const Clock& clock = SystemClock::instance());
  ~SyncDevice();

  QString userId;
  QString email;
  AuthService auth;
  SyncStore store;
  std::unique_ptr<HookedCloudClient> client;
  std::unique_ptr<SupabaseSyncService> sync;
};

// A new user of the server ("<localPart>-<random>@example.com"); answers its id and email.
std::pair<QString, QString> newCloudUser(CloudTestServer& server, const QString& localPart);
// A device signed in as that user with a fresh session.
std::unique_ptr<SyncDevice> signedInDevice(CloudTestServer& server, const QString& userId, const QString& email,
                                           const Clock& clock = SystemClock::instance());

// Rows written and read past row-level security with the service key. Writes are upserts on the
// table's key; the server's triggers still apply (change sequence, last writer wins).
QJsonObject serverUpsert(CloudTestServer& server, const QString& table, const QJsonObject& row);
QJsonArray serverRows(CloudTestServer& server, const QString& table, const QString& userId);

}  // namespace qm::test
