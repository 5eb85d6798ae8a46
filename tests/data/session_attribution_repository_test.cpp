/*
 * Tests the session attribution repository on the shared session-store fixture. setAttribute must
 * make a session's live task ids equal the wanted list, return the ids it changed, stamp only
 * those rows with the clock's time and report one write per changing call. Removed rows are
 * soft-deleted through deletedAt, and a removed pair can be made live again. Rows applied from
 * remote keep their sync stamp and report no write. Empty ids are refused before anything is
 * written.
 */
#include "data/repositories/session_attribution_repository.h"
#include "data/local/store_error.h"
#include "support/await.h"
#include "support/session_store.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

using test::await;

class SessionAttributionRepositoryTest : public test::SessionStoreTest {
 protected:
  SessionAttributionRepositoryTest() {
    // The clock starts at start_, so rows the cases insert and rows a call leaves alone both carry
    // start_ and can be told apart from rows the call changed.
    clock_.set(start_);
    countWrites(repo_);
  }

  // task id -> whether live, for every row of the session.
  QMap<QString, bool> rowsOf(const QString& sessionId) {
    QMap<QString, bool> out;
    // A row counts as removed exactly when deletedAt is set, so removed rows still show up here,
    // as false.
    for (const auto& r : readAttributions(sessionId)) out.insert(r.taskId, !r.deletedAt.has_value());
    return out;
  }

  const QDateTime start_ = QDateTime::fromSecsSinceEpoch(1'741'165'200);
  SessionAttributionRepository repo_{db_, auth_};
};

TEST_F(SessionAttributionRepositoryTest, SetAttributeMakesTheLiveSetEqualTheWantedOne) {
  struct Case {
    const char* name;
    QStringList live;
    QStringList removed;
    QList<QString> wanted;
    QSet<QString> changed;
    QMap<QString, bool> after;
  };
  // Trace of the first case: b and c are live and a, b are wanted, so a is added, b is kept and c
  // is removed. The changed set is {a, c}, and c stays as a dead row. The duplicate in "a,a" gives
  // one row, and the reordered "b,a" in the last case changes nothing.
  const Case cases[] = {
      {"a,b on b,c", {"b", "c"}, {}, {"a", "b"}, {"a", "c"}, {{"a", true}, {"b", true}, {"c", false}}},
      {"a,a", {}, {}, {"a", "a"}, {"a"}, {{"a", true}}},
      {"revive a removed pair", {}, {"a"}, {"a"}, {"a"}, {{"a", true}}},
      {"empty list removes all", {"a", "b"}, {}, {}, {"a", "b"}, {{"a", false}, {"b", false}}},
      {"same set changes nothing", {"a", "b"}, {"c"}, {"b", "a"}, {}, {{"a", true}, {"b", true}, {"c", false}}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case uses its own session id, s1 to s5, so rows from earlier cases never meet the
    // wanted set of a later one.
    const QString sessionId = QStringLiteral("s%1").arg(++n);
    QList<SessionAttributionPatch> rows;
    for (const auto& t : c.live) rows << attribution(sessionId, t, start_);
    for (const auto& t : c.removed) rows << attribution(sessionId, t, start_, start_);
    insertAttributions(rows);
    // The third case runs at start_ + 180 s. This is never start_, so a changed row's stamp always
    // differs from a kept row's.
    const QDateTime now = start_.addSecs(60 * n);
    clock_.set(now);
    const int before = writesSeen();

    EXPECT_EQ(await(repo_.setAttribute(sessionId, c.wanted)), c.changed);
    EXPECT_EQ(rowsOf(sessionId), c.after);
    // One write per call, however many rows changed, and none when the set was already equal.
    EXPECT_EQ(writesSeen(), before + (c.changed.isEmpty() ? 0 : 1));
    for (const auto& r : readAttributions(sessionId)) {
      // Changed rows carry the stamps of this call; kept rows are untouched.
      const bool changed = c.changed.contains(r.taskId);
      EXPECT_EQ(r.updatedAt, changed ? now : start_) << r.taskId.toStdString();
      EXPECT_EQ(r.syncedAt, std::nullopt);
      if (changed) {
        // A removed row carries this call's time in deletedAt. An added or revived row carries it
        // in createdAt, so reviving also restamps the creation time.
        EXPECT_EQ(r.deletedAt ? *r.deletedAt : r.createdAt, now) << r.taskId.toStdString();
      }
    }
  }
}

// New rows take the signed-in user's id. They come back in the order of the wanted list (z, a, m),
// not sorted by id.
TEST_F(SessionAttributionRepositoryTest, NewRowsBelongToTheSignedInUserInListOrder) {
  signIn("u1");
  await(repo_.setAttribute("s1", {"z", "a", "m"}));
  const auto rows = await(repo_.getForSessions({"s1"}));
  ASSERT_EQ(rows.size(), 3);
  for (const auto& r : rows) EXPECT_EQ(r.userId, QString("u1"));
  // Oldest first, and rows of one call in the order they were wanted.
  QStringList order;
  for (const auto& r : rows) order << r.taskId;
  EXPECT_EQ(order, (QStringList{"z", "a", "m"}));
  EXPECT_EQ(await(repo_.countLiveForTask("a")), 1);
}

// One empty task id anywhere in the list fails the whole call, and so does an empty session id.
// The existing row stays live and no write is reported.
TEST_F(SessionAttributionRepositoryTest, EmptyIdsAreRefusedBeforeAnyWrite) {
  insertAttributions({attribution("s1", "a", start_)});
  EXPECT_THROW(await(repo_.setAttribute("s1", {"b", ""})), ValidationError);
  EXPECT_THROW(await(repo_.setAttribute("", {"b"})), ValidationError);
  EXPECT_EQ(rowsOf("s1"), (QMap<QString, bool>{{"a", true}}));
  EXPECT_EQ(writesSeen(), 0);
}

// applyFromRemote stores the row with its own syncedAt, so it is not pending sync and reports no
// write.
TEST_F(SessionAttributionRepositoryTest, RemoteRowsAreStoredWithoutAnEvent) {
  auto remote = attribution("s1", "a", start_);
  remote.syncedAt = start_;
  await(repo_.applyFromRemote(remote));
  const auto stored = await(repo_.getBySessionAndTask("s1", "a"));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->syncedAt, start_);
  EXPECT_TRUE(await(repo_.getPendingSync()).isEmpty());
  EXPECT_EQ(writesSeen(), 0);
}

}  // namespace
}  // namespace qm
