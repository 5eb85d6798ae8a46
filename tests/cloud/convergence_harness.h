#pragma once

// Several devices of the same people in one process, each with its own store, its own cloud client
// and its own sync service, driven through seeded random sequences of user actions against the local
// Supabase test server, then checked for convergence.
//
// Contract:
// - Every device runs the real repositories and the real SupabaseSyncService over the real cloud
//   client, seen through FlakyCloud, which can go offline, run a hook between the server's answer
//   and the caller, and fail a write after the server committed it.
// - Time is simulated: one shared clock moved forward by each step, read by each device through its
//   own skew (minutes apart), so a sequence's order of timestamps is its seed's.
// - Every step is logged (`replay()`), so a failing seed prints a readable replay. Realtime events and
//   random ids make two runs of a seed similar, not identical.
// - check() settles every device online (a final round of syncs) and returns the broken invariants:
//   stores equal to the server per user, tomato counts equal to live attributions, no acknowledged
//   write lost unless a newer write of the same row replaced it, no row of one user under another.

#include "base/clock.h"
#include "data/local/app_database.h"
#include "data/repositories/pomodoro_repository.h"
#include "data/repositories/profile_repository.h"
#include "data/repositories/reminders.h"
#include "data/repositories/session_attribution_repository.h"
#include "data/repositories/settings_repository.h"
#include "data/repositories/task_repository.h"
#include "data/sync/auth_service.h"
#include "data/sync/client/supabase_client.h"
#include "data/sync/cloud_client.h"
#include "data/sync/supabase_sync_service.h"
#include "support/env.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <random>

namespace qm::test {
class CloudTestServer;
}

namespace qm::convergence {

// A cloud client that can fail the way networks do. Counts the requests that reach the server.
class FlakyCloud final : public CloudClient {
 public:
  explicit FlakyCloud(CloudClient& inner) : inner_(inner) {}

  bool offline = false;
  // The next this many upserts reach the server and commit; the caller then sees a network error.
  int failAfterCommit = 0;
  // Run once, after the server answered the next upsert and before the caller sees the answer.
  std::function<QCoro::Task<>(QString table, QJsonObject stored)> onUpsertAnswered;
  // Run after every answered select, before the caller sees the rows (stays set).
  std::function<QCoro::Task<>(QString table, QJsonArray rows)> onSelectAnswered;
  // Row ids (tasks, sessions) whose upserts the server refuses as row-level security would (42501),
  // without writing anything.
  QSet<QString> refusedIds;
  int requests = 0;
  QMap<QString, int> requestsByTable;

  QCoro::Task<> restoreSession() override;
  std::optional<CloudUser> currentUser() const override { return inner_.currentUser(); }
  void setAuthListener(AuthListener listener) override { inner_.setAuthListener(std::move(listener)); }
  QCoro::Task<LinkSession> readLink(QUrl link) override;
  QCoro::Task<> adoptLinkSession(LinkSession session) override;
  QCoro::Task<CloudUser> sessionFromLink(QUrl link) override;
  QCoro::Task<> refreshSession() override;
  QCoro::Task<> signOut() override;
  QCoro::Task<QJsonArray> select(CloudSelect query) override;
  QCoro::Task<std::optional<QJsonObject>> selectOne(CloudSelect query) override;
  QCoro::Task<QJsonObject> upsert(QString table, QJsonObject row, QString onConflict) override;
  QCoro::Task<QJsonArray> rpc(QString name, QJsonObject params) override;
  void subscribe(QString channel, QStringList tables, ChangeListener listener) override;
  void unsubscribe() override { inner_.unsubscribe(); }
  bool realtimeJoined() const override { return inner_.realtimeJoined(); }
  void setRealtimeJoinListener(std::function<void()> l) override { inner_.setRealtimeJoinListener(std::move(l)); }

 private:
  void gate(const QString& what);
  CloudClient& inner_;
};

// A device's clock: the shared simulated time plus this device's skew.
class SkewedClock final : public Clock {
 public:
  SkewedClock(const FakeClock& base, qint64 skewSecs) : base_(base), skewSecs_(skewSecs) {}
  QDateTime now() const override { return base_.now().addSecs(skewSecs_); }
  qint64 skewSecs() const { return skewSecs_; }

 private:
  const FakeClock& base_;
  qint64 skewSecs_;
};

struct SimUser {
  QString id;
  QString email;
  QString name;  // "A", "B" in the replay
};

// One installation: a store folder, the repositories over it, a client and the sync service.
struct Device {
  Device(QString name, const FakeClock& base, qint64 skewSecs, test::CloudTestServer& server, int tokenSeconds);
  ~Device();

  QString name;
  SkewedClock clock;
  test::TempDataDir dir;
  std::unique_ptr<AppDatabase> db;
  AuthService auth;
  NullReminderScheduler reminders;
  std::unique_ptr<TaskRepository> tasks;
  std::unique_ptr<PomodoroRepository> sessions;
  std::unique_ptr<SessionAttributionRepository> attributions;
  std::unique_ptr<SettingsRepository> settings;
  std::unique_ptr<ProfileRepository> profiles;
  std::unique_ptr<cloud::SupabaseClient> client;
  std::unique_ptr<FlakyCloud> cloud;
  std::unique_ptr<SupabaseSyncService> sync;
  std::optional<SimUser> user;  // signed in now
  bool realtime = false;
  std::optional<DeletedTasks> lastDelete;
  int tokenSeconds;
};

// A row as the comparison sees it: every synced column as text ("null" for none, instants in whole
// seconds since the epoch, flags "true"/"false").
using RowValues = QMap<QString, QString>;

struct Outcome {
  QStringList divergences;
  QStringList lostWrites;
  QStringList crossUser;
  QStringList countMismatches;
  QStringList unsettled;
  int actions = 0;
  bool ok() const {
    return divergences.isEmpty() && lostWrites.isEmpty() && crossUser.isEmpty() && countMismatches.isEmpty() &&
           unsettled.isEmpty();
  }
  QString describe() const;
};

struct SimOptions {
  int devices = 2;
  int steps = 40;
  bool secondUser = true;  // the first device may switch to a second user
  bool realtime = true;
  int tokenSeconds = 3600;
};

class Simulation {
 public:
  Simulation(test::CloudTestServer& server, quint64 seed, SimOptions options);
  ~Simulation();

  // Runs the seeded sequence of steps; errors a user would see (offline runs) are logged, not raised.
  void run();
  // Settles every device online and checks the invariants.
  Outcome check();
  QString replay() const { return log_.join(QLatin1Char('\n')); }

  // For the fault tests: the pieces, and single steps.
  Device& device(int i) { return *devices_[i]; }
  const SimUser& user(int i) const { return users_[i]; }
  void step();
  void doAction(int device, int action);
  // Syncs one device; false (and logged) when the run raised.
  bool syncDevice(int device);
  // Records as ledger writes every pending row of the device that changed since last seen.
  void recordWrites(int device);
  void advanceTime(qint64 secs) { time_.advanceSecs(secs); }
  void note(const QString& line);

  void signIn(int device, int user);
  void signOut(int device);

  // The server's rows of a table (all users), read with the service key past row-level security.
  QJsonArray serverRows(const QString& table) const;

 private:
  struct Write {
    int device;
    QString table;
    QString key;
    QString userId;  // empty: written signed out
    qint64 updatedAt;
    RowValues values;
    int step;
    bool acked = false;
  };

  int pick(int n) { return n <= 0 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool chance(int percent) { return pick(100) < percent; }
  QString tag() const;
  QList<Task> liveTasks(Device& d, bool topLevelOnly = false);
  QList<QString> sessionsWithAttributions(Device& d);
  void ackWrites(int device);
  void traceRows(int device);
  void settle(Outcome& out);
  void compareDevice(int device, Outcome& out);

  test::CloudTestServer& server_;
  std::mt19937_64 rng_;
  quint64 seed_;
  SimOptions options_;
  FakeClock time_;
  QList<SimUser> users_;
  std::vector<std::unique_ptr<Device>> devices_;
  QStringList log_;
  QList<Write> ledger_;
  QHash<QString, RowValues> lastSeen_;  // device|table|key -> values last recorded
  int step_ = 0;
  int actions_ = 0;
  int titleCounter_ = 0;
};

// The device's sync service over its repositories and its FlakyCloud, pages of 7 rows.
std::unique_ptr<SupabaseSyncService> makeSyncService(Device& d);
// Reads every row of a table from a device's store as comparable values, keyed by row key.
QMap<QString, RowValues> localRows(Device& d, const QString& table, bool pendingOnly = false);
// The server's JSON row as comparable values.
RowValues serverValues(const QString& table, const QJsonObject& row);
QString rowKey(const QString& table, const RowValues& row);

}  // namespace qm::convergence
