/*
 * Reads go through the repository, or through a raw select that also returns rows the repository
 * hides. The constructor's connection counts writes, and takeWrites collects that count after
 * draining queued deliveries.
 */
#include "support/task_repository_fixture.h"

#include "data/local/sql.h"
#include "support/await.h"

namespace qm::test {

TaskRepositoryFixture::TaskRepositoryFixture() {
  QObject::connect(&repo, &TaskRepository::writes, &repo, [this] { ++writes; });
}

std::optional<Task> TaskRepositoryFixture::find(const QString& id) {
  return await(repo.getById(id));
}

Task TaskRepositoryFixture::row(const QString& id) {
  const auto t = find(id);
  EXPECT_TRUE(t.has_value()) << "no row " << id.toStdString();
  // After a failed EXPECT the test goes on with an empty Task instead of throwing.
  return t.value_or(Task{});
}

QList<Task> TaskRepositoryFixture::allRows() {
  return await(asTask(
      db.run([](SQLite::Database& c) { return sql::selectRecords<Task>(c, QStringLiteral("ORDER BY rowid")); })));
}

int TaskRepositoryFixture::takeWrites() {
  drainEvents();
  // std::exchange hands back the count and resets it to 0 in one step, so each call reports only
  // the writes since the previous call.
  return std::exchange(writes, 0);
}

void TaskRepositoryFixture::signIn(const QString& userId) {
  auth.setSnapshot(AuthStateSnapshot{true, AuthUser{userId, QStringLiteral("someone@example.com")}});
}

}  // namespace qm::test
