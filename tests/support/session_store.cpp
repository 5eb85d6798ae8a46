/*
 * Test-side helpers for the session-store fixture, all running against the fixture's own database
 * and clock. The static builders fill in session and attribution patches. The insert helpers write
 * those patches with plain SQL, without going through any repository. The read helpers query rows
 * back out. Every database call goes through db_.run and is awaited on the spot, so each helper
 * returns only after its statement has finished. writesSeen reports the counter that countWrites
 * increments, after first letting queued signal deliveries through.
 */
#include "support/session_store.h"

#include "data/local/sql.h"
#include "support/await.h"

namespace qm::test {

// db_ can use dir_ and clock_ here because the header declares both before db_, so they are
// already constructed; moving db_ above them would open the store with unbuilt members.
SessionStoreTest::SessionStoreTest() : db_(dir_.file(QString::fromLatin1(AppDatabase::fileName)), clock_) {}

PomodoroSessionPatch SessionStoreTest::session(const QString& id, const QString& type, const QString& status,
                                               const QDateTime& startedAt, std::optional<QString> owner) {
  PomodoroSessionPatch p;
  p.id = id;
  p.type = type;
  p.status = status;
  p.startedAt = startedAt;
  // Every session gets a fixed 25-minute length, and both timestamps equal startedAt. syncedAt is
  // never set, so the row starts out unsynced.
  p.durationMinutes = qint64(25);
  p.createdAt = startedAt;
  p.updatedAt = startedAt;
  p.userId = owner;
  return p;
}

SessionAttributionPatch SessionStoreTest::attribution(const QString& sessionId, const QString& taskId,
                                                      const QDateTime& at, std::optional<QDateTime> deletedAt) {
  SessionAttributionPatch p;
  p.sessionId = sessionId;
  p.taskId = taskId;
  p.createdAt = at;
  p.updatedAt = at;
  p.deletedAt = deletedAt;
  return p;
}

namespace {
// The rows are captured by value, so the lambda keeps its own copy of the list for as long as run
// needs it. Writes pass a tables value to run; the read helpers below pass none.
template <typename Patch>
void insertAll(AppDatabase& db, const QList<Patch>& rows, unsigned table) {
  await(asTask(db.run(
      [rows](SQLite::Database& c) {
        // Each patch gets its own INSERT, built from Patch::table and the columns the patch has
        // bound. All rows run inside the one lambda, so they go in one after another within a
        // single run.
        for (const auto& p : rows) sql::execute(c, sql::insertSql(Patch::table, p.bound()), sql::values(p.bound()));
      },
      table)));
}
}  // namespace

void SessionStoreTest::insertSessions(const QList<PomodoroSessionPatch>& rows) {
  insertAll(db_, rows, tables::Sessions);
}

void SessionStoreTest::insertAttributions(const QList<SessionAttributionPatch>& rows) {
  insertAll(db_, rows, tables::Attributions);
}

void SessionStoreTest::insertTask(const QString& id, qint64 completedPomodoros) {
  // The timestamp comes from the fake clock and is captured as whole seconds before the lambda
  // runs. Both created_at and updated_at get that same value, and the title is "task " followed by
  // the id.
  const qint64 at = clock_.now().toSecsSinceEpoch();
  await(asTask(db_.run(
      [id, completedPomodoros, at](SQLite::Database& c) {
        sql::execute(c,
                     QStringLiteral("INSERT INTO tasks (id, title, completed_pomodoros, created_at, updated_at) "
                                    "VALUES (?, ?, ?, ?, ?)"),
                     {id, QStringLiteral("task ") + id, completedPomodoros, at, at});
      },
      tables::Tasks)));
}

std::optional<PomodoroSession> SessionStoreTest::readSession(const QString& id) {
  return await(asTask(db_.run(
      [id](SQLite::Database& c) { return sql::selectOne<PomodoroSession>(c, QStringLiteral("WHERE id = ?"), {id}); })));
}

QList<SessionAttribution> SessionStoreTest::readAttributions(const QString& sessionId) {
  return await(asTask(db_.run([sessionId](SQLite::Database& c) {
    return sql::selectRecords<SessionAttribution>(c, QStringLiteral("WHERE session_id = ? ORDER BY task_id"),
                                                  {sessionId});
  })));
}

qint64 SessionStoreTest::completedPomodoros(const QString& taskId) {
  return await(asTask(db_.run([taskId](SQLite::Database& c) {
    // -1 marks a task that does not exist, so a test can tell it apart from a task with zero
    // pomodoros.
    return sql::selectInt(c, QStringLiteral("SELECT completed_pomodoros FROM tasks WHERE id = ?"), {taskId})
        .value_or(-1);
  })));
}

qint64 SessionStoreTest::count(const QString& table) {
  return await(asTask(db_.run([table](SQLite::Database& c) {
    // The table name is concatenated into the SQL because SQL cannot bind an identifier. An empty
    // result reads as 0.
    return sql::selectInt(c, QStringLiteral("SELECT COUNT(*) FROM ") + table).value_or(0);
  })));
}

void SessionStoreTest::signIn(const QString& userId) {
  // The snapshot is marked signed in, and the e-mail is made from the user id, so every user id
  // gets a different address.
  auth_.setSnapshot(AuthStateSnapshot{true, AuthUser{userId, userId + QStringLiteral("@example.com")}});
}

int SessionStoreTest::writesSeen() {
  // The connection made in countWrites uses the repository as its context, so deliveries may be
  // queued. Draining events first makes sure they have reached writes_ before it is read.
  drainEvents();
  return writes_;
}

}  // namespace qm::test
