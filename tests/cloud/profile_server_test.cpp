// The profile against the local Supabase test server: the first pull, a pull that cannot reach the
// server, the default profile, a long email, and a refused nickname that still lets anonymity through;
// the server's own rules for profiles (nickname, country, last writer wins, clock) as a signed-in user
// meets them through REST.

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

// Runs the application's profile code, and the server's profile rules, against the test server.
// device() gives each user a store, a signed-in Supabase client and a SupabaseSyncService over
// them. Tests call bootstrapProfile, edit through ProfileRepository, call pushProfile, then
// compare the local row with the server's row read using the service key. Other tests skip the
// client and upsert user_profiles through REST with a user's bearer, checking nickname, country
// and last-writer-wins as the server applies them. Every asynchronous step is awaited, so each
// runs only after the one before has finished.
class ProfileServerTest : public test::CloudServerSuite {
 protected:
  // A device: its store, a client signed in as a new user with `localPart`@example.com, and the
  // sync service over both.
  struct Device {
    // Declared first so it outlives the store and the sync service that read it, since members are
    // destroyed in reverse order.
    AuthService auth;
    std::unique_ptr<test::SyncStore> store;
    // Points into store and is valid only while store lives.
    ProfileRepository* repo = nullptr;
    std::unique_ptr<cloud::SupabaseClient> client;
    // Declared after client, so it is destroyed before the client it refers to.
    std::unique_ptr<SupabaseSyncService> sync;
    QString userId;
    QString email;
  };
  // An empty url means the test server plus a session from a minted link; any other url gets a
  // client with no session at all.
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
    // Bounds each request at three seconds, which limits how long a case with an unreachable
    // address waits.
    o.requestTimeoutMs = 3000;
    d->client = std::make_unique<cloud::SupabaseClient>(o);
    // Only a device on the test server signs in; the other keeps no session, yet the auth snapshot
    // below still reports it signed in.
    if (url.isEmpty())
      await(d->client->sessionFromLink(test::CloudTestServer::callbackLink(server_->mintSession(d->email))));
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
    // No row means the user has never pushed a profile.
    return rows.isEmpty() ? std::nullopt : std::optional<QJsonObject>(rows.first().toObject());
  }
  static std::optional<Profile> local(Device& d) { return await(d.repo->find(d.userId)); }

  // A signed-in user's upsert of their own profile through REST, as the application sends it.
  static test::CloudTestServer::Reply upsertProfile(const QByteArray& bearer, const QJsonObject& row) {
    // merge-duplicates turns the POST into an upsert of the existing row, and
    // return=representation sends back the row as stored, which the tests then read.
    return server_->request(
        "POST", QStringLiteral("/rest/v1/user_profiles?select=*"), QJsonDocument(row).toJson(QJsonDocument::Compact),
        {{"Authorization", bearer}, {"Prefer", "resolution=merge-duplicates,return=representation"}});
  }
  // Gives a bearer for a new user without building a Device, for tests that talk to REST directly.
  static QByteArray signIn(const QString& localPart) {
    const QString email = localPart + QStringLiteral("-") + QUuid::createUuid().toString(QUuid::Id128).left(8) +
                          QStringLiteral("@example.com");
    server_->createUser(email);
    return "Bearer " + server_->mintSession(email).value(u"access_token").toString().toUtf8();
  }
};

TEST_F(ProfileServerTest, FirstSignInOnASecondDeviceTakesTheServerProfile) {
  auto first = device(QStringLiteral("ann"));
  // An empty country is passed, so the row pushed below has none.
  ASSERT_TRUE(await(bootstrapProfile(*first->sync, *first->repo, first->userId, first->email, {})).profile);
  ASSERT_TRUE(
      std::holds_alternative<Profile>(await(first->repo->updateNickname(first->userId, QStringLiteral("Chosen")))));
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
  // This push carries the added country; the checks below show that the pulled fields survive it.
  EXPECT_EQ(await(second->sync->pushProfile()), ProfilePushOutcome::ok);
  EXPECT_EQ(serverRow(first->userId)->value(QStringLiteral("nickname")).toString(), QStringLiteral("Chosen"));
  EXPECT_TRUE(serverRow(first->userId)->value(QStringLiteral("anonymous_in_leaderboard")).toBool());
}

TEST_F(ProfileServerTest, UnreachableServerLeavesNoDefaultProfile) {
  // Points the client at a local port the test server does not use, so the pull cannot reach any
  // server.
  auto d = device(QStringLiteral("offline"), QStringLiteral("http://127.0.0.1:1"));
  const ProfileBootstrap b = await(bootstrapProfile(*d->sync, *d->repo, d->userId, d->email, QStringLiteral("CN")));
  EXPECT_FALSE(b.profile);
  // A failed pull stores nothing locally, so a later sign-in can still take the server's profile.
  EXPECT_EQ(local(*d), std::nullopt);
}

TEST_F(ProfileServerTest, EmptyServerGivesTheDefaultWhichTheNextPushStores) {
  const QString longName = QStringLiteral("a.very.long.local.part.indeed");
  auto d = device(longName);
  const ProfileBootstrap b = await(bootstrapProfile(*d->sync, *d->repo, d->userId, d->email, {}));
  ASSERT_TRUE(b.profile);
  // The default nickname is the email's local part cut to 20 code units; the random suffix lies
  // past the cut.
  EXPECT_EQ(b.profile->nickname, longName.left(20));
  // The default is unsynced until the next push succeeds.
  EXPECT_FALSE(b.profile->syncedAt);
  EXPECT_EQ(await(d->sync->pushProfile()), ProfilePushOutcome::ok);
  EXPECT_EQ(serverRow(d->userId)->value(QStringLiteral("nickname")).toString(), longName.left(20));
  EXPECT_TRUE(local(*d)->syncedAt);
}

TEST_F(ProfileServerTest, TakenNicknameStillLetsAnonymityReachTheServer) {
  auto other = device(QStringLiteral("other"));
  ASSERT_TRUE(await(bootstrapProfile(*other->sync, *other->repo, other->userId, other->email, {})).profile);
  ASSERT_TRUE(
      std::holds_alternative<Profile>(await(other->repo->updateNickname(other->userId, QStringLiteral("Tomato")))));
  ASSERT_EQ(await(other->sync->pushProfile()), ProfilePushOutcome::ok);

  auto me = device(QStringLiteral("me"));
  ASSERT_TRUE(await(bootstrapProfile(*me->sync, *me->repo, me->userId, me->email, {})).profile);
  ASSERT_EQ(await(me->sync->pushProfile()), ProfilePushOutcome::ok);
  // The default nickname the server accepted, which the refused push below must leave in place.
  const QString mine = serverRow(me->userId)->value(QStringLiteral("nickname")).toString();

  // Differs from the other user's "Tomato" only in case, yet the push reports it taken.
  ASSERT_TRUE(std::holds_alternative<Profile>(await(me->repo->updateNickname(me->userId, QStringLiteral("tomato")))));
  await(me->repo->updateAnonymousInLeaderboard(me->userId, true));
  await(me->repo->updateCountry(me->userId, QStringLiteral("NZ")));
  // Only the nickname is refused; anonymity and country still reach the row.
  EXPECT_EQ(await(me->sync->pushProfile()), ProfilePushOutcome::takenConflict);

  const std::optional<QJsonObject> row = serverRow(me->userId);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->value(QStringLiteral("nickname")).toString(), mine);
  EXPECT_TRUE(row->value(QStringLiteral("anonymous_in_leaderboard")).toBool());
  EXPECT_EQ(row->value(QStringLiteral("country")).toString(), QStringLiteral("NZ"));
  EXPECT_EQ(local(*me)->nickname, QStringLiteral("tomato"));
  // The local row keeps the refused nickname and stays unsynced.
  EXPECT_FALSE(local(*me)->syncedAt);
  EXPECT_EQ(serverRow(other->userId)->value(QStringLiteral("nickname")).toString(), QStringLiteral("Tomato"));
}

// What the store enforces, the server enforces: a nickname of 1 to 20 UTF-16 code units once
// trimmed, a country that is an ISO 3166-1 alpha-2 code or null.
TEST_F(ProfileServerTest, TheServerKeepsTheNicknameAndCountryRules) {
  const QByteArray bearer = signIn(QStringLiteral("rules"));
  const QString emoji = QString::fromUtf8("\xF0\x9F\x8D\x85");  // U+1F345, two code units
  struct Case {
    const char* what;
    QString nickname;
    QJsonValue country;
    QString stored;  // empty: refused with 23514
  };
  const Case cases[] = {
      {"plain", QStringLiteral("Ann"), QStringLiteral("CN"), QStringLiteral("Ann")},
      {"trimmed", QStringLiteral("  Ann B \t"), QJsonValue::Null, QStringLiteral("Ann B")},
      {"ideographic spaces trimmed", QString::fromUtf8("\xE3\x80\x80\xE5\x90\x8D\xE5\xAD\x97\xE3\x80\x80"),
       QStringLiteral("XK"), QString::fromUtf8("\xE5\x90\x8D\xE5\xAD\x97")},
      {"20 characters", QString(20, QLatin1Char('n')), QStringLiteral("NZ"), QString(20, QLatin1Char('n'))},
      {"20 code units", emoji.repeated(10), QStringLiteral("US"), emoji.repeated(10)},
      {"21 characters", QString(21, QLatin1Char('n')), QStringLiteral("NZ"), {}},
      {"21 code units", emoji.repeated(10) + QLatin1Char('a'), QStringLiteral("NZ"), {}},
      {"200,000 characters", QString(200000, QLatin1Char('x')), QStringLiteral("NZ"), {}},
      {"empty", QString(), QStringLiteral("NZ"), {}},
      {"only spaces", QStringLiteral("   "), QStringLiteral("NZ"), {}},
      {"an advertisement for a country", QStringLiteral("Spam"), QStringLiteral("Buy coins at evil.example"), {}},
      {"lower-case code", QStringLiteral("Low"), QStringLiteral("cn"), {}},
      {"unassigned code", QStringLiteral("Zed"), QStringLiteral("ZZ"), {}},
      {"three letters", QStringLiteral("Three"), QStringLiteral("CHN"), {}},
  };
  // Each write is stamped a minute later than the one before, so last-writer-wins never hides a
  // rule.
  QDateTime stamp = QDateTime::fromString(QStringLiteral("2026-03-01T10:00:00Z"), Qt::ISODate);
  QString last;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stamp = stamp.addSecs(60);
    const auto r = upsertProfile(
        bearer, {{"nickname", c.nickname}, {"country", c.country}, {"updated_at", stamp.toString(Qt::ISODate)}});
    if (c.stored.isEmpty()) {
      EXPECT_EQ(r.status, 400) << r.body.toStdString();
      EXPECT_EQ(r.object().value(u"code").toString(), QStringLiteral("23514"));
      continue;
    }
    ASSERT_EQ(r.status, 201) << r.body.toStdString();
    const QJsonObject row = QJsonDocument::fromJson(r.body).array().first().toObject();
    EXPECT_EQ(row.value(u"nickname").toString(), c.stored);
    // The country comes back exactly as sent, including null.
    EXPECT_EQ(row.value(u"country"), c.country);
    last = c.stored;
  }
  const auto now = server_->request("GET", QStringLiteral("/rest/v1/user_profiles?select=nickname"), {},
                                    {{"Authorization", bearer}});
  // Refused writes change nothing, so the stored nickname is the last accepted case, the ten
  // emoji.
  EXPECT_EQ(QJsonDocument::fromJson(now.body).array().first().toObject().value(u"nickname").toString(), last);
}

// The same last writer wins as the synced tables: an older stamp leaves the stored profile and is
// answered it; an infinite stamp is refused; one a year ahead is stored as the server's clock.
TEST_F(ProfileServerTest, AnOlderProfileWriteLosesAndIsAnsweredTheStoredWinner) {
  const QByteArray bearer = signIn(QStringLiteral("lww"));
  auto write = [&bearer](bool anonymous, const QString& updatedAt) {
    return upsertProfile(bearer,
                         {{"nickname", "Lww"}, {"anonymous_in_leaderboard", anonymous}, {"updated_at", updatedAt}});
  };
  ASSERT_EQ(write(true, QStringLiteral("2026-03-14T10:00:00Z")).status, 201);
  // Stamped days before the stored row: it still answers 201, but with the stored winner.
  const auto stale = write(false, QStringLiteral("2026-03-10T10:00:00Z"));
  ASSERT_EQ(stale.status, 201) << stale.body.toStdString();
  const QJsonObject answer = QJsonDocument::fromJson(stale.body).array().first().toObject();
  EXPECT_TRUE(answer.value(u"anonymous_in_leaderboard").toBool()) << "anonymity stays on";
  EXPECT_EQ(answer.value(u"updated_at").toString(), QStringLiteral("2026-03-14T10:00:00+00:00"));

  // An infinite stamp in either direction is refused with 23514.
  for (const char* infinite : {"infinity", "-infinity"}) {
    const auto refused = write(false, QLatin1String(infinite));
    EXPECT_EQ(refused.status, 400) << infinite;
    EXPECT_EQ(refused.object().value(u"code").toString(), QStringLiteral("23514"));
  }
  const QDateTime before = QDateTime::currentDateTimeUtc();
  const auto ahead = write(false, before.addYears(1).toString(Qt::ISODate));
  ASSERT_EQ(ahead.status, 201);
  // A stamp a year ahead is replaced by the server's clock, so it falls within a few seconds of
  // now.
  const QDateTime stored = QDateTime::fromString(
      QJsonDocument::fromJson(ahead.body).array().first().toObject().value(u"updated_at").toString(),
      Qt::ISODateWithMs);
  EXPECT_GE(stored, before.addSecs(-5));
  EXPECT_LE(stored, QDateTime::currentDateTimeUtc().addSecs(5));
  // Stamped a second after now, this beats the clamped stamp, so anonymity turns on again.
  const auto edit = write(true, QDateTime::currentDateTimeUtc().addSecs(1).toString(Qt::ISODateWithMs));
  EXPECT_TRUE(QJsonDocument::fromJson(edit.body).array().first().toObject().value(u"anonymous_in_leaderboard").toBool())
      << "a real edit after a clamped stamp still wins";
}

}  // namespace
}  // namespace qm
