#pragma once

// The sync service of a build with a cloud project: keeps the local tasks, sessions and attributions
// of the signed-in user in step with the cloud's tables of the same names, and carries the profile
// (ProfileSync).
//
// Contract:
// - syncNow(): pull, the one-time backfills, profile pull and push, then push of every pending row.
//   Runs never overlap: a call made while a run is going waits for it and then for one more run,
//   which every caller that arrived meanwhile shares; each call gets the result (or the error) of
//   the run it waited for. Errors of the task and session steps end the run and reach the caller;
//   the attribution and profile steps log theirs and the run goes on.
// - Pull: per table, the rows of the signed-in user whose `change_seq` (the server's per-change
//   sequence) lies past the stored cursor, ascending, in pages of pageSize() rows, until a page comes
//   back short. The cursor (settings key "_sync_cursor_<tasks|sessions|attributions>:<user id>")
//   moves after each page, only past rows that were handled: applied, kept (the local row is as
//   new or newer) or refused as malformed (logged with table and key). A local store failure ends
//   the run with the cursor just before the row that failed.
// - Applying a remote row and storing back a pushed one are each one conditional statement on the
//   store's worker: a local edit that lands meanwhile is never overwritten, and stays pending.
// - Push: only rows owned by the signed-in user or by nobody (those are claimed); other users' rows
//   stay pending untouched. The server keeps the later `updated_at` and answers the row it kept,
//   which is what is stored here.
// - A row the server refuses (isRowRefusal: a constraint, a row-level security check, a server
//   rule, an unknown column) is logged with its table and key and recorded with a fingerprint of the
//   row as sent under "_sync_refused:<user id>"; the run goes on with the next row. A recorded row
//   stays local and pending, is counted in activity().refused, and is not sent again until it changes
//   (any column, even within the same second). Network, 5xx, authentication and local store errors
//   still end the run.
// - Realtime events are applied as pulled rows are, without moving any cursor. Each time the channel
//   is joined again after a drop, a run catches up on what no event carried (the first join follows
//   the sign-in's own run).
// - A run that fails offline is retried after 2, 4, 8, 16 then every 30 s until one gets through
//   (any successful or non-offline run stops it), so edits made offline leave once the network is back.
// - activity() announces runs and their outcome; nothing here reaches the user otherwise.

#include "base/clock.h"
#include "data/sync/profile_sync.h"
#include "data/sync/sync_service.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace qm {

class AuthService;
class CloudClient;
class CloudError;
class PomodoroRepository;
class SessionAttributionRepository;
class SettingsRepository;
class TaskRepository;

struct SyncRepositories {
  TaskRepository& tasks;
  PomodoroRepository& sessions;
  SessionAttributionRepository& attributions;
  SettingsRepository& settings;
  ProfileRepository& profiles;
};

// Whether a failed push was the server refusing that one row (SQLSTATE classes 22 and 23, 42501,
// P0001, PGRST204, PGRST102), as opposed to a failure of the connection, the session or the server.
bool isRowRefusal(const CloudError& e);

class SupabaseSyncService final : public QObject, public SyncService {
  Q_OBJECT
 public:
  static constexpr int kDefaultPageSize = 1000;

  SupabaseSyncService(CloudClient& client, SyncRepositories repos, AuthService& auth,
                      const Clock& clock = SystemClock::instance(), QObject* parent = nullptr);
  ~SupabaseSyncService() override;

  QCoro::Task<SyncStatus> syncNow() override;
  void startRealtime(QString userId) override;
  void stopRealtime() override;
  // Throws when the server cannot be asked or its row cannot be stored (see ProfileSync::pull).
  QCoro::Task<> pullProfile() override;
  QCoro::Task<ProfilePushOutcome> pushProfile() override;

  // The local rows waiting to be pushed that this account can send (its own and those of nobody, less
  // the refused ones; signed out, all of them), `enabled` true, no message.
  QCoro::Task<SyncStatus> status();

  // The pauses before each retry after an offline failure (the last one repeats); for tests.
  void setRetryDelays(QList<int> milliseconds);
  bool retryScheduled() const { return retry_.isActive(); }

  // Rows asked for per pull request (at least 1).
  void setPageSize(int rows);
  int pageSize() const { return pageSize_; }

  // The settings key of a table's cursor for a user ("tasks", "sessions" or "attributions").
  static QString cursorKey(const QString& name, const QString& userId);
  // The settings key of the rows the server refused from a user.
  static QString refusedKey(const QString& userId);

 Q_SIGNALS:
  // A queued run has finished (its waiters read their result).
  void runFinished();

 private:
  struct Pulled {
    qint64 tasks = 0;
    qint64 sessions = 0;
  };
  // A run's result with what the indicator shows of it.
  struct Outcome {
    SyncStatus status;
    bool notSignedIn = false;
    qint64 tasks = 0;
    qint64 sessions = 0;
    qint64 refused = 0;
    SyncStatus pending;
  };
  struct RunSlot;
  struct Refusals;

  void catchUp(const QString& why);
  QCoro::Task<> catchUpRun();
  void scheduleRetry(bool offline);
  QCoro::Task<SyncStatus> runSerialised();
  void startQueuedRun();
  QCoro::Task<> runQueued(std::shared_ptr<RunSlot> slot);
  QCoro::Task<Outcome> run();
  void publishStart();
  void publishEnd(const Outcome* outcome, std::exception_ptr error);

  QCoro::Task<Pulled> pull(QString userId);
  QCoro::Task<qint64> pullTable(QString table, QString cursorName, QString userId);
  // Applies one remote row of `table`; true when it changed the local row. Throws BadRemoteRow for a
  // malformed row, StoreError when the store fails.
  QCoro::Task<bool> applyRow(QString table, QJsonObject row);
  QCoro::Task<bool> applySession(QJsonObject row);
  QCoro::Task<bool> applyAttribution(QJsonObject row);
  QCoro::Task<> recount(QString taskId);
  QCoro::Task<> applyRealtime(QString table, QJsonObject row);
  QCoro::Task<> backfill(QString key, bool tags);

  QCoro::Task<Refusals> readRefusals(QString userId);
  QCoro::Task<> writeRefusals(QString userId, Refusals* refusals);
  // Awaits one row's push; a refusal of that row is recorded and answers false, anything else raises.
  QCoro::Task<bool> pushRow(QString table, QString key, qint64 version, Refusals* refusals, QCoro::Task<> push);
  QCoro::Task<qint64> pushTasks(QString userId, Refusals* refusals);
  QCoro::Task<qint64> pushSessions(QString userId, Refusals* refusals);
  QCoro::Task<qint64> pushAttributions(QString userId, Refusals* refusals);

  CloudClient* client_;
  TaskRepository* tasks_;
  PomodoroRepository* sessions_;
  SessionAttributionRepository* attributions_;
  SettingsRepository* settings_;
  AuthService* auth_;
  const Clock* clock_;
  ProfileSync profile_;
  int pageSize_ = kDefaultPageSize;
  bool running_ = false;
  std::shared_ptr<RunSlot> queued_;
  bool realtimeOpen_ = false;
  bool joinedBefore_ = false;
  QTimer retry_;
  int retryAttempt_ = 0;
  QList<int> retryDelays_{2000, 4000, 8000, 16000, 30000};
};

}  // namespace qm
