/*
 * Tests the profile DAO against a real database file in a temporary directory: nickname length
 * rules, all-or-nothing writes in upsert and partialUpdate, how database errors surface, and the
 * watch stream. Each test gets a fresh directory, database and DAO from the fixture. Rule failures
 * arrive as ValidationError carrying the column and message; missing required columns and
 * constraint breaks arrive as StoreError. After each failure the tests reread the row to show
 * nothing changed.
 */
#include "data/local/daos/profile_dao.h"
#include "data/local/app_database.h"
#include "support/await.h"
#include "support/env.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

using test::await;

const QString kUser = QStringLiteral("user-1");

// Every column upsert requires is set here, so tests blank or override one field to probe one rule
// at a time.
ProfilePatch fullPatch(const QString& nickname) {
  ProfilePatch p;
  p.userId = kUser;
  p.nickname = nickname;
  p.country = QStringLiteral("NZ");
  p.createdAt = QDateTime::fromSecsSinceEpoch(1'700'000'000);
  p.updatedAt = QDateTime::fromSecsSinceEpoch(1'700'000'100);
  return p;
}

class ProfileDaoTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so the directory exists before db opens its file and
  // dao is built after db.
  test::TempDataDir dir;
  AppDatabase db{dir.file(QString::fromLatin1(AppDatabase::fileName))};
  ProfileDao dao{db};
};

// Length is counted in UTF-16 code units: 18 letters plus the two-unit emoji make 20 and pass,
// while 19 plus it make 21 and fail.
TEST_F(ProfileDaoTest, NicknameLengthInUtf16Units) {
  const QString emoji = QString::fromUtf8("🍅");  // one surrogate pair: two code units
  ASSERT_EQ(emoji.size(), 2);
  struct Case {
    const char* name;
    QString nickname;
    const char* error;  // nullptr when accepted
  };
  const Case cases[] = {
      {"empty", QString(), "Must at least be 1 characters long."},
      {"one", QStringLiteral("a"), nullptr},
      {"twenty", QString(20, QLatin1Char('a')), nullptr},
      {"twenty-one", QString(21, QLatin1Char('a')), "Must at most be 20 characters long."},
      {"twenty CJK", QString(20, QChar(0x571F)), nullptr},
      {"eighteen and a pair", QString(18, QLatin1Char('a')) + emoji, nullptr},
      {"nineteen and a pair", QString(19, QLatin1Char('a')) + emoji, "Must at most be 20 characters long."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh database per case, so a row accepted in one case cannot satisfy a later case's
    // no-row check.
    test::TempDataDir caseDir;
    AppDatabase caseDb(caseDir.file(QString::fromLatin1(AppDatabase::fileName)));
    ProfileDao caseDao(caseDb);
    if (c.error) {
      try {
        await(caseDao.upsert(fullPatch(c.nickname)));
        ADD_FAILURE() << "accepted";
      } catch (const ValidationError& e) {
        EXPECT_EQ(e.column(), "nickname");
        EXPECT_EQ(e.message(), QString::fromLatin1(c.error));
      }
      EXPECT_EQ(await(caseDao.findByUserId(kUser)), std::nullopt);
    } else {
      await(caseDao.upsert(fullPatch(c.nickname)));
      const auto stored = await(caseDao.findByUserId(kUser));
      ASSERT_TRUE(stored.has_value());
      EXPECT_EQ(stored->nickname, c.nickname);
    }
  }
}

// Too long, empty and null nicknames each refuse the whole patch, so the country change in it is
// not applied either.
TEST_F(ProfileDaoTest, BadNicknameInPartialUpdateChangesNothing) {
  await(dao.upsert(fullPatch("Potato")));
  const auto before = await(dao.findByUserId(kUser));
  const Field<QString> bad[] = {QString(21, QLatin1Char('x')), QString(""), std::nullopt};
  for (const auto& nickname : bad) {
    ProfilePatch p;
    p.nickname = nickname;
    p.country = QStringLiteral("CN");
    EXPECT_THROW(await(dao.partialUpdate(kUser, p)), ValidationError);
  }
  EXPECT_EQ(await(dao.findByUserId(kUser)), before);
}

// created_at and updated_at are both named in one error. The check also applies when the row
// already exists: without a nickname the upsert fails and the country stays NZ.
TEST_F(ProfileDaoTest, UpsertNeedsRequiredColumnsEvenForAnExistingRow) {
  ProfilePatch missing = fullPatch("Tomato");
  missing.createdAt = Field<QDateTime>();
  missing.updatedAt = Field<QDateTime>();
  try {
    await(dao.upsert(missing));
    ADD_FAILURE() << "accepted";
  } catch (const StoreError& e) {
    EXPECT_TRUE(e.message().contains("created_at")) << e.what();
    EXPECT_TRUE(e.message().contains("updated_at")) << e.what();
  }
  EXPECT_EQ(await(dao.findByUserId(kUser)), std::nullopt);

  await(dao.upsert(fullPatch("Tomato")));
  ProfilePatch noNickname = fullPatch("unused");
  noNickname.nickname = Field<QString>();
  noNickname.country = QStringLiteral("JP");
  EXPECT_THROW(await(dao.upsert(noNickname)), StoreError);
  EXPECT_EQ(await(dao.findByUserId(kUser))->country, std::optional<QString>("NZ"));
}

// An absent Field keeps the stored value, while nullopt writes null. partialUpdate returns the
// rows changed: 1 for the user, 0 for an unknown id and 0 for an empty patch. A null updatedAt is
// refused and the stored stamp is kept.
TEST_F(ProfileDaoTest, UpsertKeepsAbsentColumnsAndPartialUpdateCountsRows) {
  ProfilePatch first = fullPatch("Tomato");
  first.anonymousInLeaderboard = true;
  await(dao.upsert(first));

  ProfilePatch second = fullPatch("Potato");
  second.country = Field<QString>();  // absent: keeps "NZ"
  await(dao.upsert(second));
  auto stored = await(dao.findByUserId(kUser));
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->nickname, "Potato");
  EXPECT_EQ(stored->country, std::optional<QString>("NZ"));
  EXPECT_TRUE(stored->anonymousInLeaderboard);

  ProfilePatch clearCountry;
  clearCountry.country = std::nullopt;
  EXPECT_EQ(await(dao.partialUpdate(kUser, clearCountry)), 1);
  EXPECT_EQ(await(dao.findByUserId(kUser))->country, std::nullopt);
  EXPECT_EQ(await(dao.partialUpdate("nobody", clearCountry)), 0);
  EXPECT_EQ(await(dao.partialUpdate(kUser, ProfilePatch{})), 0);

  ProfilePatch nullKey;
  nullKey.updatedAt = std::nullopt;
  EXPECT_THROW(await(dao.partialUpdate(kUser, nullKey)), StoreError);
  EXPECT_EQ(await(dao.findByUserId(kUser))->updatedAt, QDateTime::fromSecsSinceEpoch(1'700'000'100));
}

// Moving user-2 onto kUser's key breaks a constraint. The error surfaces as StoreError and both
// rows keep their nicknames.
TEST_F(ProfileDaoTest, ConstraintFailureArrivesAsStoreError) {
  await(dao.upsert(fullPatch("Tomato")));
  ProfilePatch other = fullPatch("Potato");
  other.userId = QStringLiteral("user-2");
  await(dao.upsert(other));
  ProfilePatch takeOver;
  takeOver.userId = kUser;  // the key of an existing row
  EXPECT_THROW(await(dao.partialUpdate("user-2", takeOver)), StoreError);
  EXPECT_EQ(await(dao.findByUserId(kUser))->nickname, "Tomato");
  EXPECT_EQ(await(dao.findByUserId("user-2"))->nickname, "Potato");
}

// findByUserId does not filter on deletedAt.
TEST_F(ProfileDaoTest, DeletedProfileIsStillFound) {
  ProfilePatch p = fullPatch("Tomato");
  p.deletedAt = QDateTime::fromSecsSinceEpoch(1'700'000'200);
  await(dao.upsert(p));
  const auto stored = await(dao.findByUserId(kUser));
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->deletedAt, std::optional<QDateTime>(QDateTime::fromSecsSinceEpoch(1'700'000'200)));
}

// The first delivery reports the current state, no row, before any write; the upsert then brings a
// second delivery.
TEST_F(ProfileDaoTest, WatchDeliversAbsentThenTheProfile) {
  QObject context;
  QList<std::optional<Profile>> seen;
  // seen is captured by reference, so it and context must outlive the subscription held in sub,
  // which is destroyed first because it is declared last.
  auto sub = dao.watchByUserId(kUser).listen(&context, [&seen](const std::optional<Profile>& p) { seen << p; });
  ASSERT_TRUE(test::waitUntil([&seen] { return seen.size() == 1; }));
  EXPECT_EQ(seen.first(), std::nullopt);

  await(dao.upsert(fullPatch("Tomato")));
  ASSERT_TRUE(test::waitUntil([&seen] { return seen.size() == 2; }));
  ASSERT_TRUE(seen.last().has_value());
  EXPECT_EQ(seen.last()->nickname, "Tomato");
}

}  // namespace
}  // namespace qm
