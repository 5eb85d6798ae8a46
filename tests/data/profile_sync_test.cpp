// The profile's rules and its carriage to and from the cloud, against an in-memory stand-in for the
// `user_profiles` table (one row, case-insensitive unique nicknames answered with 23505).

#include "data/local/app_database.h"
#include "data/local/store_error.h"
#include "data/repositories/profile_repository.h"
#include "data/sync/cloud_client.h"
#include "data/sync/profile_sync.h"
#include "data/sync/supabase_sync_service.h"
#include "data/sync/auth_service.h"
#include "support/await.h"
#include "support/env.h"
#include "support/sync_store.h"


#include <gtest/gtest.h>

namespace qm {
namespace {

using test::await;

// The one signed-in user the fake reports, and whose profile the tests read.
const QString kUser = QStringLiteral("user-1");

// The server's row of kUser, a nickname held by someone else, and scripted failures.
class FakeCloud final : public CloudClient {
 public:
  // The server's profile; nullopt means no row, and selectOne returns it as is.
  std::optional<QJsonObject> row;
  // Matched case-insensitively in upsert, so any casing of it is refused as taken.
  QString othersNickname;
  // When set, selectOne and upsert throw before reading or changing row.
  bool offline = false;
  // Counts accepted upserts only, so tests can show that a refused or skipped push wrote nothing.
  int upserts = 0;

  QCoro::Task<> restoreSession() override { co_return; }
  // Always kUser; sign-out is simulated through the AuthService snapshot instead.
  std::optional<CloudUser> currentUser() const override { return CloudUser{kUser, {}}; }
  void setAuthListener(AuthListener) override {}
  // Not used by the profile flow; throwing makes any unexpected call fail the awaiting test.
  QCoro::Task<LinkSession> readLink(QUrl) override { throw CloudError(QStringLiteral("unused")); }
  QCoro::Task<> adoptLinkSession(LinkSession) override { co_return; }
  QCoro::Task<CloudUser> sessionFromLink(QUrl) override { throw CloudError(QStringLiteral("unused")); }
  QCoro::Task<> refreshSession() override { co_return; }
  QCoro::Task<> signOut() override { co_return; }
  QCoro::Task<QJsonArray> select(CloudSelect) override { throw CloudError(QStringLiteral("unused")); }
  QCoro::Task<std::optional<QJsonObject>> selectOne(CloudSelect q) override {
    if (offline) throw CloudError(QStringLiteral("Connection refused"));
    EXPECT_EQ(q.table, QStringLiteral("user_profiles"));
    std::optional<QJsonObject> copy = row;  // GCC would move a member named in co_return
    co_return copy;
  }
  QCoro::Task<QJsonObject> upsert(QString table, QJsonObject r, QString) override {
    if (offline) throw CloudError(QStringLiteral("Connection refused"));
    EXPECT_EQ(table, QStringLiteral("user_profiles"));
    // A refused nickname throws with code 23505 and status 409 before row or upserts change.
    if (r.value(QStringLiteral("nickname")).toString().compare(othersNickname, Qt::CaseInsensitive) == 0)
      throw CloudError(QStringLiteral("duplicate key value violates unique constraint"), QStringLiteral("23505"), 409);
    ++upserts;
    QJsonObject merged = row.value_or(QJsonObject{});
    // Sent columns overwrite and the others keep their server values, so a push that leaves out
    // the nickname keeps the server's one.
    for (auto it = r.constBegin(); it != r.constEnd(); ++it) merged.insert(it.key(), QJsonValue(it.value()));
    row = merged;
    co_return merged;
  }
  QCoro::Task<QJsonArray> rpc(QString, QJsonObject) override { co_return QJsonArray{}; }
  void subscribe(QString, QStringList, ChangeListener) override {}
  void unsubscribe() override {}
  bool realtimeJoined() const override { return false; }
};

// updatedAt is passed as text so tests can vary its precision and offset; nickname_updated_at is
// null.
QJsonObject serverRow(const QString& nickname, bool anonymous, const QString& updatedAt) {
  return QJsonObject{{QStringLiteral("user_id"), kUser},
                     {QStringLiteral("nickname"), nickname},
                     {QStringLiteral("country"), QStringLiteral("NZ")},
                     {QStringLiteral("anonymous_in_leaderboard"), anonymous},
                     {QStringLiteral("nickname_updated_at"), QJsonValue::Null},
                     {QStringLiteral("updated_at"), updatedAt}};
}

// Members are declared in dependency order. store uses auth and clock, db and repo refer into
// store, and sync uses cloud, the store's repositories, auth and clock, so each is built after
// what it uses.
class ProfileSyncTest : public ::testing::Test {
 protected:
  ProfileSyncTest() {
    // Signed in from the start, so bootstrap and push do not skip for want of a user.
    auth.setSnapshot(AuthStateSnapshot{true, AuthUser{kUser, QStringLiteral("ann@example.com")}});
  }
  // Reads kUser's profile from the local repository.
  std::optional<Profile> local() { return await(repo.find(kUser)); }

  FakeClock clock;  // 2026-01-01T00:00:00Z
  AuthService auth;
  test::SyncStore store{auth, clock};
  AppDatabase& db = store.db;
  ProfileRepository& repo = store.profiles;
  FakeCloud cloud;
  SupabaseSyncService sync{cloud, store.repos(), auth, clock};
};

// The default is the text before the first @, cut to 20 UTF-16 units without splitting a surrogate
// pair, or User when that text is empty. With 19 letters the emoji would need units 20 and 21, so
// it is dropped; with 18 letters it ends exactly at 20.
TEST(ProfileDefaults, DefaultNicknameFromEmail) {
  const QString pair = QString::fromUtf8("🍅");
  struct Case {
    QString email;
    QString nickname;
  };
  const Case cases[] = {
      {QStringLiteral("ann@example.com"), QStringLiteral("ann")},
      {QString(), QStringLiteral("User")},
      {QStringLiteral("@example.com"), QStringLiteral("User")},
      {QStringLiteral("a@b@c"), QStringLiteral("a")},
      {QStringLiteral("averyveryverylongname.withdots@example.com"), QStringLiteral("averyveryverylongnam")},
      {QString(19, QLatin1Char('a')) + pair + QStringLiteral("@x.org"), QString(19, QLatin1Char('a'))},
      {QString(18, QLatin1Char('a')) + pair + QStringLiteral("b@x.org"), QString(18, QLatin1Char('a')) + pair},
      {QString(25, QChar(0x571F)) + QStringLiteral("@x.cn"), QString(20, QChar(0x571F))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.email.toStdString());
    EXPECT_EQ(ProfileRepository::defaultNickname(c.email), c.nickname);
    EXPECT_LE(ProfileRepository::defaultNickname(c.email).size(), 20);
  }
}

// updateNickname trims surrounding spaces. It rejects blank and over-20 text with a typed error
// while keeping the stored name, and rejects an unknown user as not signed in.
TEST_F(ProfileSyncTest, NicknameRules) {
  await(repo.ensure(kUser, QStringLiteral("ann")));
  clock.advanceSecs(60);
  struct Case {
    QString text;
    std::optional<NicknameUpdateErrorKind> error;
    QString stored;
  };
  const Case cases[] = {
      {QStringLiteral("   "), NicknameUpdateErrorKind::empty, QStringLiteral("ann")},
      {QString(21, QLatin1Char('x')), NicknameUpdateErrorKind::tooLong, QStringLiteral("ann")},
      {QStringLiteral("  Potato  "), std::nullopt, QStringLiteral("Potato")},
      {QString(20, QChar(0x571F)), std::nullopt, QString(20, QChar(0x571F))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    const NicknameUpdateResult r = await(repo.updateNickname(kUser, c.text));
    if (c.error) {
      ASSERT_TRUE(std::holds_alternative<NicknameUpdateError>(r));
      EXPECT_EQ(std::get<NicknameUpdateError>(r).kind, *c.error);
    } else {
      ASSERT_TRUE(std::holds_alternative<Profile>(r));
    }
    EXPECT_EQ(local()->nickname, c.stored);
  }
  const auto r = await(repo.updateNickname(QStringLiteral("nobody"), QStringLiteral("Potato")));
  ASSERT_TRUE(std::holds_alternative<NicknameUpdateError>(r));
  EXPECT_EQ(std::get<NicknameUpdateError>(r).kind, NicknameUpdateErrorKind::notSignedIn);

  // The same nickname again changes no time stamp and keeps the profile synced.
  await(repo.markSynced(kUser, clock.now()));
  const Profile before = *local();
  clock.advanceSecs(60);
  // The trailing space trims away, so the name matches and the whole profile must equal before,
  // even though the clock moved 60 seconds.
  await(repo.updateNickname(kUser, QString(20, QChar(0x571F)) + QStringLiteral(" ")));
  EXPECT_EQ(*local(), before);
}

// Offline, bootstrap must not store a default, because its newer updatedAt would beat the server
// row on the next pull; with nothing local, the push skips. Online, the server row is adopted as
// synced and its country wins over the guessed one, so countrySet is false and nothing is
// uploaded.
TEST_F(ProfileSyncTest, OfflineBootstrapMakesNoDefaultThatWouldOutrankTheServer) {
  cloud.row = serverRow(QStringLiteral("Chosen"), true, QStringLiteral("2025-06-01T08:00:00.123456+00:00"));
  cloud.offline = true;
  const ProfileBootstrap first = await(bootstrapProfile(sync, repo, kUser, QStringLiteral("ann@example.com"), {}));
  EXPECT_FALSE(first.profile);
  EXPECT_EQ(local(), std::nullopt);
  EXPECT_EQ(await(sync.pushProfile()), ProfilePushOutcome::skipped);

  cloud.offline = false;
  const ProfileBootstrap second =
      await(bootstrapProfile(sync, repo, kUser, QStringLiteral("ann@example.com"), QStringLiteral("CN")));
  ASSERT_TRUE(second.profile);
  EXPECT_EQ(second.profile->nickname, QStringLiteral("Chosen"));
  EXPECT_TRUE(second.profile->anonymousInLeaderboard);
  EXPECT_EQ(second.profile->country, std::optional<QString>(QStringLiteral("NZ")));  // the server's, not guessed
  EXPECT_FALSE(second.countrySet);
  EXPECT_TRUE(second.profile->syncedAt.has_value());
  EXPECT_EQ(cloud.upserts, 0);
}

// With no server row, bootstrap stores an unsynced default from the email and the guessed country,
// with countrySet true. The first push uploads it, and the second, with nothing pending, reports
// clean.
TEST_F(ProfileSyncTest, EmptyPullGivesThePendingDefaultWithTheGuessedCountry) {
  const QString email = QStringLiteral("averyveryverylongname.withdots@example.com");
  const ProfileBootstrap b = await(bootstrapProfile(sync, repo, kUser, email, QStringLiteral("CN")));
  ASSERT_TRUE(b.profile);
  EXPECT_EQ(b.profile->nickname, QStringLiteral("averyveryverylongnam"));
  EXPECT_EQ(b.profile->country, std::optional<QString>(QStringLiteral("CN")));
  EXPECT_FALSE(b.profile->anonymousInLeaderboard);
  EXPECT_FALSE(b.profile->syncedAt);
  EXPECT_TRUE(b.countrySet);
  EXPECT_EQ(await(sync.pushProfile()), ProfilePushOutcome::ok);
  EXPECT_EQ(cloud.row->value(QStringLiteral("nickname")).toString(), QStringLiteral("averyveryverylongnam"));
  EXPECT_EQ(await(sync.pushProfile()), ProfilePushOutcome::clean);
}

// Pull applies a server row only if its updatedAt is later than the local one. A row one second
// earlier is ignored; one 1.5 seconds later replaces the nickname, the flag and createdAt.
TEST_F(ProfileSyncTest, PullAppliesOnlyANewerServerProfile) {
  await(repo.ensure(kUser, QStringLiteral("ann")));  // updated 2026-01-01
  cloud.row = serverRow(QStringLiteral("Older"), true, QStringLiteral("2025-12-31T23:59:59+00:00"));
  await(sync.pullProfile());
  EXPECT_EQ(local()->nickname, QStringLiteral("ann"));
  cloud.row = serverRow(QStringLiteral("Newer"), true, QStringLiteral("2026-01-01T00:00:01.5+00:00"));
  await(sync.pullProfile());
  EXPECT_EQ(local()->nickname, QStringLiteral("Newer"));
  EXPECT_TRUE(local()->anonymousInLeaderboard);
  EXPECT_EQ(local()->createdAt, QDateTime::fromSecsSinceEpoch(1'767'225'600, Qt::UTC));
  // A server nickname the store refuses fails the pull and leaves the profile as it was.
  const Profile before = *local();
  cloud.row = serverRow(QString(21, QLatin1Char('x')), false, QStringLiteral("2026-02-01T00:00:00+00:00"));
  EXPECT_THROW(await(sync.pullProfile()), ValidationError);
  EXPECT_EQ(*local(), before);
}

// A push whose nickname is taken still carries anonymity and country to the server, which keeps
// its own nickname, and reports takenConflict. A free name chosen later pushes normally.
TEST_F(ProfileSyncTest, RefusedNicknameStillCarriesAnonymityAndCountry) {
  cloud.row = serverRow(QStringLiteral("Mine"), false, QStringLiteral("2025-06-01T00:00:00+00:00"));
  cloud.othersNickname = QStringLiteral("taken");
  await(sync.pullProfile());
  clock.advanceSecs(10);
  // Differs from othersNickname only in case, which the fake treats as the same name.
  ASSERT_TRUE(std::holds_alternative<Profile>(await(repo.updateNickname(kUser, QStringLiteral("Taken")))));
  await(repo.updateAnonymousInLeaderboard(kUser, true));
  await(repo.updateCountry(kUser, QStringLiteral("CN")));

  EXPECT_EQ(await(sync.pushProfile()), ProfilePushOutcome::takenConflict);
  EXPECT_EQ(cloud.row->value(QStringLiteral("nickname")).toString(), QStringLiteral("Mine"));
  EXPECT_TRUE(cloud.row->value(QStringLiteral("anonymous_in_leaderboard")).toBool());
  EXPECT_EQ(cloud.row->value(QStringLiteral("country")).toString(), QStringLiteral("CN"));
  // The chosen nickname stays, pending; the next run meets the conflict again without rewriting.
  EXPECT_EQ(local()->nickname, QStringLiteral("Taken"));
  EXPECT_FALSE(local()->syncedAt);
  const int writes = cloud.upserts;
  EXPECT_EQ(await(sync.pushProfile()), ProfilePushOutcome::takenConflict);
  EXPECT_EQ(cloud.upserts, writes);
  EXPECT_EQ(local()->nickname, QStringLiteral("Taken"));

  ASSERT_TRUE(std::holds_alternative<Profile>(await(repo.updateNickname(kUser, QStringLiteral("Free")))));
  EXPECT_EQ(await(sync.pushProfile()), ProfilePushOutcome::ok);
  EXPECT_EQ(cloud.row->value(QStringLiteral("nickname")).toString(), QStringLiteral("Free"));
}

// An offline push reports error and the profile stays unsynced. With no user in the auth snapshot,
// the push reports skipped instead.
TEST_F(ProfileSyncTest, FailuresLeaveTheProfilePending) {
  await(repo.ensure(kUser, QStringLiteral("ann")));
  cloud.offline = true;
  EXPECT_EQ(await(sync.pushProfile()), ProfilePushOutcome::error);
  EXPECT_FALSE(local()->syncedAt);
  auth.setSnapshot(AuthStateSnapshot{true, std::nullopt});
  EXPECT_EQ(await(sync.pushProfile()), ProfilePushOutcome::skipped);
}

}  // namespace
}  // namespace qm
