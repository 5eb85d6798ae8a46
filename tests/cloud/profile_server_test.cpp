// The profile against the local Supabase test server: the first pull, a pull that cannot reach the
// server, the default profile, a long email, and a refused nickname that still lets anonymity through.

#include "base/log.h"
#include "data/local/app_database.h"
#include "data/repositories/profile_repository.h"
#include "data/sync/auth_service.h"
#include "data/sync/client/storage.h"
#include "data/sync/client/supabase_client.h"
#include "data/sync/profile_sync.h"
#include "data/sync/supabase_sync_service.h"
#include "support/await.h"
#include "support/cloud_server_suite.h"
#include "support/cloud_test_server.h"
#include "support/env.h"
#include "support/sync_store.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>
#include <QUuid>

#include <gtest/gtest.h>

namespace qm {
namespace {

using test::await;

class ProfileServerTest : public test::CloudServerSuite {
 protected:

  // A device: its store, a client signed in as a new user with `localPart`@example.com, and the
  // sync service over both.
  struct Device {
    AuthService auth;
    std::unique_ptr<test::SyncStore> store;
    ProfileRepository* repo = nullptr;
    std::unique_ptr<cloud::SupabaseClient> client;
    std::unique_ptr<SupabaseSyncService> sync;
    QString userId;
    QString email;
  };
  static std::unique_ptr<Device> device(const QString& localPart, const QString& url = {}) {
    auto d = std::make_unique<Device>();
    d->email = localPart + QStringLiteral("-") + QUuid::createUuid().toString(QUuid::Id128).left(8) +
               QStringLiteral("@example.com");
    d->userId = server_->createUser(d->email).value(QStringLiteral("id")).toString();
    d->store = std::make_unique<test::SyncStore>(d->auth);
    d->repo = &d->store->profiles;
    CloudClientOptions o;
    o.url = url.isEmpty() ? server_->url() : url;
    o.anonKey = server_->anonKey();
    o.log = [](const QString& line) { log::debug(line); };
    o.storage = std::make_shared<cloud::MemoryStorage>();
    o.requestTimeoutMs = 3000;
    d->client = std::make_unique<cloud::SupabaseClient>(o);
    if (url.isEmpty()) await(d->client->sessionFromLink(test::CloudTestServer::callbackLink(server_->mintSession(d->email))));
    d->auth.setSnapshot(AuthStateSnapshot{true, AuthUser{d->userId, d->email}});
    d->sync = std::make_unique<SupabaseSyncService>(*d->client, d->store->repos(), d->auth);
    return d;
  }
  // The server's row of a user, read with the service key (past row-level security).
  static std::optional<QJsonObject> serverRow(const QString& userId) {
    const QByteArray key = server_->serviceKey().toUtf8();
    const auto reply = server_->request("GET", QStringLiteral("/rest/v1/user_profiles?user_id=eq.") + userId, {},
                                        {{"apikey", key}, {"Authorization", "Bearer " + key}});
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(reply.body).array();
    return rows.isEmpty() ? std::nullopt : std::optional<QJsonObject>(rows.first().toObject());
  }
  static std::optional<Profile> local(Device& d) { return await(d.repo->find(d.userId)); }

};


TEST_F(ProfileServerTest, FirstSignInOnASecondDeviceTakesTheServerProfile) {
  auto first = device(QStringLiteral("ann"));
  ASSERT_TRUE(await(bootstrapProfile(*first->sync, *first->repo, first->userId, first->email, {})).profile);
  ASSERT_TRUE(std::holds_alternative<Profile>(await(first->repo->updateNickname(first->userId, QStringLiteral("Chosen")))));
  await(first->repo->updateAnonymousInLeaderboard(first->userId, true));
  ASSERT_EQ(await(first->sync->pushProfile()), ProfilePushOutcome::ok);

  // Same account, a fresh store: the pull finds the row, so no default is made.
  auto second = std::make_unique<Device>();
  second->userId = first->userId;
  second->email = first->email;
  second->store = std::make_unique<test::SyncStore>(second->auth);
  second->repo = &second->store->profiles;
  second->auth.setSnapshot(first->auth.current());
  second->sync = std::make_unique<SupabaseSyncService>(*first->client, second->store->repos(), second->auth);
  const ProfileBootstrap b =
      await(bootstrapProfile(*second->sync, *second->repo, second->userId, second->email, QStringLiteral("CN")));
  ASSERT_TRUE(b.profile);
  EXPECT_EQ(b.profile->nickname, QStringLiteral("Chosen"));
  EXPECT_TRUE(b.profile->anonymousInLeaderboard);
  EXPECT_TRUE(b.countrySet);  // the server had no country
  EXPECT_EQ(await(second->sync->pushProfile()), ProfilePushOutcome::ok);
  EXPECT_EQ(serverRow(first->userId)->value(QStringLiteral("nickname")).toString(), QStringLiteral("Chosen"));
  EXPECT_TRUE(serverRow(first->userId)->value(QStringLiteral("anonymous_in_leaderboard")).toBool());
}

TEST_F(ProfileServerTest, UnreachableServerLeavesNoDefaultProfile) {
  auto d = device(QStringLiteral("offline"), QStringLiteral("http://127.0.0.1:1"));
  const ProfileBootstrap b = await(bootstrapProfile(*d->sync, *d->repo, d->userId, d->email, QStringLiteral("CN")));
  EXPECT_FALSE(b.profile);
  EXPECT_EQ(local(*d), std::nullopt);
}

TEST_F(ProfileServerTest, EmptyServerGivesTheDefaultWhichTheNextPushStores) {
  const QString longName = QStringLiteral("a.very.long.local.part.indeed");
  auto d = device(longName);
  const ProfileBootstrap b = await(bootstrapProfile(*d->sync, *d->repo, d->userId, d->email, {}));
  ASSERT_TRUE(b.profile);
  EXPECT_EQ(b.profile->nickname, longName.left(20));
  EXPECT_FALSE(b.profile->syncedAt);
  EXPECT_EQ(await(d->sync->pushProfile()), ProfilePushOutcome::ok);
  EXPECT_EQ(serverRow(d->userId)->value(QStringLiteral("nickname")).toString(), longName.left(20));
  EXPECT_TRUE(local(*d)->syncedAt);
}

TEST_F(ProfileServerTest, TakenNicknameStillLetsAnonymityReachTheServer) {
  auto other = device(QStringLiteral("other"));
  ASSERT_TRUE(await(bootstrapProfile(*other->sync, *other->repo, other->userId, other->email, {})).profile);
  ASSERT_TRUE(std::holds_alternative<Profile>(await(other->repo->updateNickname(other->userId, QStringLiteral("Tomato")))));
  ASSERT_EQ(await(other->sync->pushProfile()), ProfilePushOutcome::ok);

  auto me = device(QStringLiteral("me"));
  ASSERT_TRUE(await(bootstrapProfile(*me->sync, *me->repo, me->userId, me->email, {})).profile);
  ASSERT_EQ(await(me->sync->pushProfile()), ProfilePushOutcome::ok);
  const QString mine = serverRow(me->userId)->value(QStringLiteral("nickname")).toString();

  ASSERT_TRUE(std::holds_alternative<Profile>(await(me->repo->updateNickname(me->userId, QStringLiteral("tomato")))));
  await(me->repo->updateAnonymousInLeaderboard(me->userId, true));
  await(me->repo->updateCountry(me->userId, QStringLiteral("NZ")));
  EXPECT_EQ(await(me->sync->pushProfile()), ProfilePushOutcome::takenConflict);

  const std::optional<QJsonObject> row = serverRow(me->userId);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->value(QStringLiteral("nickname")).toString(), mine);
  EXPECT_TRUE(row->value(QStringLiteral("anonymous_in_leaderboard")).toBool());
  EXPECT_EQ(row->value(QStringLiteral("country")).toString(), QStringLiteral("NZ"));
  EXPECT_EQ(local(*me)->nickname, QStringLiteral("tomato"));
  EXPECT_FALSE(local(*me)->syncedAt);
  EXPECT_EQ(serverRow(other->userId)->value(QStringLiteral("nickname")).toString(), QStringLiteral("Tomato"));
}

}  // namespace
}  // namespace qm
