/*
 * Tests SessionAttributionDao on the store that test::SessionStoreTest sets up. Rows are seeded
 * with insertAttributions and attribution(session, task, createdAt, optional deletedAt), then read
 * back through the DAO's awaited calls. The cases pin which reads skip soft-deleted rows, how
 * softDelete stamps a row and marks it unsynced, how upsert revives a removed pair, and that
 * upsert checks required columns before writing.
 */
#include "data/local/daos/session_attribution_dao.h"
#include "data/local/store_error.h"
#include "support/await.h"
#include "support/session_store.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

using test::await;

// Turns rows into 'session/task' strings so a whole list can be compared at once.
QStringList keysOf(const QList<SessionAttribution>& rows) {
  QStringList out;
  for (const auto& r : rows) out << r.sessionId + "/" + r.taskId;
  return out;
}

class SessionAttributionDaoTest : public test::SessionStoreTest {
 protected:
  SessionAttributionDao dao_{db_};
  const QDateTime at_ = QDateTime::fromSecsSinceEpoch(1'741'165'200);
};

TEST_F(SessionAttributionDaoTest, RemovedRowsAreHiddenFromListsButFoundByKey) {
  insertAttributions({attribution("s1", "b", at_.addSecs(10)), attribution("s1", "a", at_),
                      attribution("s1", "gone", at_, at_.addSecs(5)), attribution("s2", "a", at_),
                      attribution("s3", "c", at_)});

  // s1/gone is removed and left out. s1/a, created at at_, comes before s1/b at at_+10 even though
  // it was inserted second.
  EXPECT_EQ(keysOf(await(dao_.getBySession("s1"))), (QStringList{"s1/a", "s1/b"}));  // oldest first
  const auto removed = await(dao_.getBySessionAndTask("s1", "gone"));
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->deletedAt, at_.addSecs(5));
  EXPECT_FALSE(await(dao_.getBySessionAndTask("s1", "c")).has_value());

  // A repeated id and an unknown one add nothing. Result order is not pinned, so the list is
  // sorted before comparing.
  QStringList forSessions = keysOf(await(dao_.getForSessions({"s1", "s2", "s1", "none"})));
  forSessions.sort();
  EXPECT_EQ(forSessions, (QStringList{"s1/a", "s1/b", "s2/a"}));
  EXPECT_TRUE(await(dao_.getForSessions({})).isEmpty());

  // Only live rows count, so the removed s1/gone gives 0.
  EXPECT_EQ(await(dao_.countLiveForTask("a")), 2);
  EXPECT_EQ(await(dao_.countLiveForTask("gone")), 0);
}

TEST_F(SessionAttributionDaoTest, SoftDeleteStampsTheRowAndIgnoresAMissingOne) {
  auto row = attribution("s1", "a", at_);
  row.syncedAt = at_;
  insertAttributions({row});
  // The clock is moved 60 seconds on so that softDelete's stamps can be told apart from creation.
  clock_.set(at_.addSecs(60));

  // A missing pair returns 0, adds no row, and leaves the synced row off the pending list.
  EXPECT_EQ(await(dao_.softDelete("s1", "missing")), 0);
  EXPECT_EQ(count("session_attributions"), 1);
  EXPECT_TRUE(await(dao_.getPendingSync()).isEmpty());

  EXPECT_EQ(await(dao_.softDelete("s1", "a")), 1);
  const auto stored = await(dao_.getBySessionAndTask("s1", "a"));
  EXPECT_EQ(stored->deletedAt, at_.addSecs(60));
  EXPECT_EQ(stored->updatedAt, at_.addSecs(60));
  EXPECT_EQ(stored->syncedAt, std::nullopt);
  EXPECT_EQ(keysOf(await(dao_.getPendingSync())), QStringList{"s1/a"});
}

TEST_F(SessionAttributionDaoTest, UpsertRevivesARemovedPairInsteadOfAddingOne) {
  insertAttributions({attribution("s1", "a", at_, at_.addSecs(5))});
  auto revive = attribution("s1", "a", at_.addSecs(60));
  revive.deletedAt = std::nullopt;  // present and empty
  EXPECT_EQ(await(dao_.upsert(revive)), 1);

  EXPECT_EQ(count("session_attributions"), 1);
  const auto stored = await(dao_.getBySessionAndTask("s1", "a"));
  EXPECT_EQ(stored->deletedAt, std::nullopt);
  // Reviving replaces created_at with the new row's at_+60 and leaves a single row.
  EXPECT_EQ(stored->createdAt, at_.addSecs(60));
  EXPECT_EQ(await(dao_.countLiveForTask("a")), 1);
}

TEST_F(SessionAttributionDaoTest, UpsertRejectsMissingRequiredColumnsBeforeWriting) {
  // The patch lacks task_id and updated_at; the error must name both, and the table stays empty.
  SessionAttributionPatch p;
  p.sessionId = QString("s1");
  p.createdAt = at_;
  try {
    await(dao_.upsert(p));
    FAIL() << "expected a rejection";
  } catch (const StoreError& e) {
    EXPECT_TRUE(e.message().contains("task_id")) << e.what();
    EXPECT_TRUE(e.message().contains("updated_at")) << e.what();
  }
  EXPECT_EQ(count("session_attributions"), 0);
}

}  // namespace
}  // namespace qm
