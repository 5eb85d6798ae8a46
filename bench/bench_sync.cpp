// Sync benchmarks against the local Supabase test server (PostgreSQL 15 required):
// - first_sync: 10,000 tasks and 100,000 sessions pulled into an empty store, beside a floor made of
//   the server's own paged pull (the raw_pull route, the same SQL without HTTP or JSON) plus the same
//   number of local inserts done with prepared statements in one transaction;
// - up_to_date: a run with nothing pending on either side, beside a floor of one minimal read per
//   synced table over HTTP.
// Each run also reports the requests it sent (counter "requests").

#include "base/log.h"
#include "data/local/app_database.h"
#include "data/local/daos/profile_dao.h"
#include "data/local/daos/settings_dao.h"
#include "data/repositories/pomodoro_repository.h"
#include "data/repositories/profile_repository.h"
#include "data/repositories/reminders.h"
#include "data/repositories/session_attribution_repository.h"
#include "data/repositories/settings_repository.h"
#include "data/repositories/task_repository.h"
#include "data/sync/auth_service.h"
#include "data/sync/client/storage.h"
#include "data/sync/client/supabase_client.h"
#include "data/sync/supabase_sync_service.h"
#include "support/bench_support.h"
#include "support/cloud_test_server.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <SQLiteCpp/SQLiteCpp.h>

#include <memory>

namespace qm::bench {
namespace {

using namespace Qt::StringLiterals;

// Row counts seeded on the server; the first-sync raw version inserts the same numbers locally.
constexpr int kTasks = 10'000;
constexpr int kSessions = 100'000;

// The real client, counting what reaches the server.
class CountingCloud final : public CloudClient {
 public:
  // Keeps only a reference, so the wrapped client must outlive this object. Installation ensures
  // this by declaring client before counting.
  explicit CountingCloud(CloudClient& inner) : inner_(inner) {}
  // Only select, selectOne, upsert and rpc increment this; session, auth and realtime calls pass
  // straight through. It is never reset, so callers work with differences.
  int requests = 0;
  QCoro::Task<> restoreSession() override { co_await inner_.restoreSession(); }
  std::optional<CloudUser> currentUser() const override { return inner_.currentUser(); }
  void setAuthListener(AuthListener l) override { inner_.setAuthListener(std::move(l)); }
  QCoro::Task<LinkSession> readLink(QUrl link) override { co_return co_await inner_.readLink(std::move(link)); }
  QCoro::Task<> adoptLinkSession(LinkSession s) override { co_await inner_.adoptLinkSession(std::move(s)); }
  QCoro::Task<CloudUser> sessionFromLink(QUrl link) override { co_return co_await inner_.sessionFromLink(std::move(link)); }
  QCoro::Task<> refreshSession() override { co_await inner_.refreshSession(); }
  QCoro::Task<> signOut() override { co_await inner_.signOut(); }
  QCoro::Task<QJsonArray> select(CloudSelect q) override {
    ++requests;
    co_return co_await inner_.select(std::move(q));
  }
  QCoro::Task<std::optional<QJsonObject>> selectOne(CloudSelect q) override {
    ++requests;
    co_return co_await inner_.selectOne(std::move(q));
  }
  QCoro::Task<QJsonObject> upsert(QString t, QJsonObject r, QString c) override {
    ++requests;
    co_return co_await inner_.upsert(std::move(t), std::move(r), std::move(c));
  }
  QCoro::Task<QJsonArray> rpc(QString n, QJsonObject p) override {
    ++requests;
    co_return co_await inner_.rpc(std::move(n), std::move(p));
  }
  void subscribe(QString ch, QStringList t, ChangeListener l) override { inner_.subscribe(std::move(ch), std::move(t), std::move(l)); }
  void unsubscribe() override { inner_.unsubscribe(); }
  bool realtimeJoined() const override { return inner_.realtimeJoined(); }

 private:
  CloudClient& inner_;
};

// One seeded user and its rows, created on the first call to cloud() and never deleted, so every
// benchmark syncs against the same server data.
struct Server {
  test::CloudTestServer server;
  QString userId;
  QString email = u"bench-sync@example.com"_s;
  Server() {
    userId = server.createUser(email).value(u"id"_s).toString();
    server.seed(userId, kTasks, kSessions);
  }
};

Server& cloud() {
  static Server* s = new Server;
  return *s;
}

// One installation signed in as the seeded user, over an empty store.
struct Installation {
  // Members are destroyed in reverse declaration order: sync goes first and db last, after
  // everything that was built from it.
  QTemporaryDir dir;
  std::unique_ptr<AppDatabase> db;
  AuthService auth;
  NullReminderScheduler reminders;
  std::unique_ptr<TaskRepository> tasks;
  std::unique_ptr<PomodoroRepository> sessions;
  std::unique_ptr<SessionAttributionRepository> attributions;
  std::unique_ptr<SettingsRepository> settings;
  std::unique_ptr<ProfileRepository> profiles;
  std::unique_ptr<cloud::SupabaseClient> client;
  std::unique_ptr<CountingCloud> counting;
  std::unique_ptr<SupabaseSyncService> sync;

  Installation() {
    Server& s = cloud();
    db = std::make_unique<AppDatabase>(dir.filePath(QString::fromLatin1(AppDatabase::fileName)));
    // Marks the seeded user as signed in before any repository is built with auth.
    auth.setSnapshot(AuthStateSnapshot{true, AuthUser{s.userId, s.email}});
    tasks = std::make_unique<TaskRepository>(*db, auth, reminders);
    sessions = std::make_unique<PomodoroRepository>(*db, auth);
    attributions = std::make_unique<SessionAttributionRepository>(*db, auth);
    settings = std::make_unique<SettingsRepository>(SettingsDao(*db));
    profiles = std::make_unique<ProfileRepository>(ProfileDao(*db));
    CloudClientOptions o;
    o.url = s.server.url();
    o.anonKey = s.server.anonKey();
    o.storage = std::make_shared<cloud::MemoryStorage>();
    // Each request may run for up to 120,000 ms before timing out.
    o.requestTimeoutMs = 120000;
    client = std::make_unique<cloud::SupabaseClient>(o);
    // Signs the client in with a session minted for the seeded email. This happens before the
    // counting wrapper exists, so the sign-in adds nothing to requests.
    runSync(client->sessionFromLink(test::CloudTestServer::callbackLink(s.server.mintSession(s.email))));
    counting = std::make_unique<CountingCloud>(*client);
    sync = std::make_unique<SupabaseSyncService>(
        *counting, SyncRepositories{*tasks, *sessions, *attributions, *settings, *profiles}, auth);
    // Waits for one statement on the new store, so opening it happens here rather than inside a
    // timed region.
    runSync(asTask(db->run([](SQLite::Database& c) { return c.execAndGet("PRAGMA user_version").getInt(); })));
  }
};

// Building and tearing down the Installation run with timing paused, so only syncNow is timed: the
// pull of everything into an empty store. requests holds the count from the last iteration.
void BM_FirstSync(benchmark::State& state) {
  int requests = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto inst = std::make_unique<Installation>();
    state.ResumeTiming();
    runSync(inst->sync->syncNow());
    state.PauseTiming();
    requests = inst->counting->requests;
    inst.reset();
    state.ResumeTiming();
  }
  state.counters["requests"] = requests;
}
// A single iteration, timed on the wall clock, because most of the run waits on the server rather
// than using CPU in this process.
BENCHMARK(BM_FirstSync)->Name("first_sync/quillmere")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: the server's paged pull alone, then the same rows inserted locally in one transaction.
void BM_FirstSyncFloor(benchmark::State& state) {
  Server& s = cloud();
  for (auto _ : state) {
    // Only these three paged pulls, at 1,000 rows per page, are timed on the server side.
    s.server.rawPull(s.userId, u"tasks"_s, 1000);
    s.server.rawPull(s.userId, u"pomodoro_sessions"_s, 1000);
    s.server.rawPull(s.userId, u"session_attributions"_s, 1000);
    // A fresh store is set up with timing paused. One statement through AppDatabase opens the
    // file, and then a separate raw connection on the same file does the timed inserts.
    state.PauseTiming();
    QTemporaryDir dir;
    {
      AppDatabase db(dir.filePath(QString::fromLatin1(AppDatabase::fileName)));
      runSync(asTask(db.run([](SQLite::Database& c) { return c.execAndGet("PRAGMA user_version").getInt(); })));
    }
    SQLite::Database raw(dir.filePath(QString::fromLatin1(AppDatabase::fileName)).toStdString(), SQLite::OPEN_READWRITE);
    state.ResumeTiming();
    // All 110,000 inserts share one transaction, with one prepared statement per table reset after
    // each row. Columns that are not bound are fixed literals in the SQL.
    raw.exec("BEGIN");
    SQLite::Statement task(raw,
                           "INSERT INTO tasks (id, user_id, title, notes, estimated_pomodoros, completed_pomodoros, "
                           "is_completed, completed_at, is_pinned, sort_order, parent_id, deadline, "
                           "deadline_is_date_only, reminder_at, tags, repeat_type, repeat_config, repeat_end_date, "
                           "repeat_count, repeat_template_id, repeat_instance_date, is_template, created_at, "
                           "updated_at, deleted_at, synced_at) VALUES (?, ?, ?, NULL, NULL, 0, 0, NULL, 0, ?, NULL, "
                           "NULL, 0, NULL, 'work', NULL, NULL, NULL, NULL, NULL, NULL, 0, ?, ?, NULL, ?)");
    for (int i = 0; i < kTasks; ++i) {
      task.bind(1, "bench-task-" + std::to_string(i));
      task.bind(2, s.userId.toStdString());
      task.bind(3, "Task " + std::to_string(i));
      // sort_order steps by 1,000 (task 3 gets 3,000), while created_at and updated_at step by one
      // second per task.
      task.bind(4, i * 1000);
      task.bind(5, 1'735'689'600 + i);
      task.bind(6, 1'735'689'600 + i);
      task.bind(7, 1'767'225'600);
      task.exec();
      task.reset();
    }
    SQLite::Statement session(raw,
                              "INSERT INTO pomodoro_sessions (id, user_id, task_id, note, type, started_at, ended_at, "
                              "duration_minutes, status, created_at, updated_at, deleted_at, synced_at) "
                              "VALUES (?, ?, NULL, NULL, 'work', ?, ?, 25, 'completed', ?, ?, NULL, ?)");
    for (int i = 0; i < kSessions; ++i) {
      session.bind(1, "bench-session-" + std::to_string(i));
      session.bind(2, s.userId.toStdString());
      session.bind(3, 1'735'689'600 + i);
      // ended_at is 1,500 s after started_at, which agrees with duration_minutes 25.
      session.bind(4, 1'735'689'600 + i + 1500);
      session.bind(5, 1'735'689'600 + i);
      session.bind(6, 1'735'689'600 + i);
      session.bind(7, 1'767'225'600);
      session.exec();
      session.reset();
    }
    raw.exec("COMMIT");
  }
}
BENCHMARK(BM_FirstSyncFloor)->Name("first_sync/floor")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The installation shared by the up-to-date benchmarks, built and synced on first use and never
// deleted.
Installation& synced() {
  static Installation* inst = [] {
    auto* i = new Installation;
    // The first run's pushes (backfills, recounts) get new change numbers, so the run after it reads
    // them back once: settle before measuring a run with nothing to do.
    for (int run = 0; run < 3; ++run) runSync(i->sync->syncNow());
    return i;
  }();
  return *inst;
}

void BM_UpToDate(benchmark::State& state) {
  Installation& inst = synced();
  int requests = 0;
  for (auto _ : state) {
    // The count from before the run is subtracted, because the wrapper's total keeps growing
    // across the settling runs and earlier iterations. The delta from the last iteration is what
    // gets reported.
    const int before = inst.counting->requests;
    runSync(inst.sync->syncNow());
    requests = inst.counting->requests - before;
  }
  state.counters["requests"] = requests;
}
BENCHMARK(BM_UpToDate)->Name("up_to_date/quillmere")->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: one empty read per synced table through the same client.
void BM_UpToDateFloor(benchmark::State& state) {
  Installation& inst = synced();
  for (auto _ : state) {
    // Reads the same three tables that first_sync pulls, but through inst.client directly, so
    // these requests never reach the counter.
    for (const QString& table : {u"tasks"_s, u"pomodoro_sessions"_s, u"session_attributions"_s}) {
      CloudSelect q;
      q.table = table;
      // Each read filters on the seeded user and on change_seq, with the same 1,000-row limit as a
      // page, so its cost is one small HTTP round trip.
      q.filters = {CloudFilter{u"user_id"_s, u"eq"_s, cloud().userId}, CloudFilter{u"change_seq"_s, u"gt"_s, u"9223372036854775000"_s}};
      q.limit = 1000;
      runSync(inst.client->select(q));
    }
  }
}
BENCHMARK(BM_UpToDateFloor)->Name("up_to_date/floor")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace qm::bench

// Creates the QCoreApplication before any benchmark builds Qt objects, then passes the arguments
// on to runWithRatios.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  return qm::bench::runWithRatios(argc, argv);
}
