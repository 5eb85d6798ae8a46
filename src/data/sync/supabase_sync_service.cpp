#include "data/sync/supabase_sync_service.h"

#include "base/async.h"
#include "base/log.h"
#include "data/local/encoding.h"
#include "data/local/store_error.h"
#include "data/repositories/pomodoro_repository.h"
#include "data/repositories/session_attribution_repository.h"
#include "data/repositories/settings_repository.h"
#include "data/repositories/task_repository.h"
#include "data/sync/auth_service.h"
#include "data/sync/cloud_client.h"
#include "data/sync/remote_rows.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <qcoro/qcorosignal.h>

#include <sqlite3.h>

#include <algorithm>

namespace qm {

namespace {

const QString kTagsBackfillKey = QStringLiteral("_tags_backfill_v1_done");
const QString kRepeatBackfillKey = QStringLiteral("_repeat_backfill_v1_done");

QString errorText(const std::exception& e) {
  return QString::fromUtf8(e.what());
}

// A store failure caused by the row itself (refused by a rule, or by a constraint) is the row's
// fault and is skipped like a malformed row; any other store failure ends the run.
bool isRowFault(const StoreError& e) {
  return e.kind() == StoreErrorKind::invalid || (e.sqliteCode() & 0xff) == SQLITE_CONSTRAINT;
}

[[noreturn]] void serviceClosed() {
  throw CloudError(QStringLiteral("The sync service was closed."));
}

bool ownedByOrUnowned(const std::optional<QString>& owner, const QString& userId) {
  return !owner || owner->isEmpty() || *owner == userId;
}

const QString kRefusedKeyPrefix = QStringLiteral("_sync_refused:");

}  // namespace

bool isRowRefusal(const CloudError& e) {
  const QString& code = e.code();
  // Integrity (class 23) and data (class 22) errors, a row-level security check, a raised
  // exception of a server rule, a column the table does not have: all about this one row.
  if (code.startsWith(QLatin1String("23")) || code.startsWith(QLatin1String("22"))) return true;
  static const QStringList codes{QStringLiteral("42501"), QStringLiteral("P0001"), QStringLiteral("PGRST204"),
                                 QStringLiteral("PGRST102")};
  return codes.contains(code);
}

// ---- Refused rows -------------------------------------------------------------------------------

// The rows the server refused, per table, with the version each was refused at: a fingerprint of the
// row as it was sent (its stamp has whole seconds only, so an edit in the same second would not show).
// Stored per user under "_sync_refused:<user id>" as {"<table>": {"<key>": <version>}}.
struct SupabaseSyncService::Refusals {
  QHash<QString, QHash<QString, qint64>> rows;
  bool changed = false;

  // A refused row is left alone until it changes; a changed one is tried again.
  bool holds(const QString& table, const QString& key, qint64 version) const {
    const auto t = rows.constFind(table);
    if (t == rows.cend()) return false;
    const auto r = t->constFind(key);
    return r != t->cend() && *r == version;
  }
  void refuse(const QString& table, const QString& key, qint64 version) {
    rows[table].insert(key, version);
    changed = true;
  }
  // Keeps only entries whose row is still pending as it was when refused.
  void keepOnly(const QString& table, const QHash<QString, qint64>& pending) {
    auto t = rows.find(table);
    if (t == rows.end()) return;
    for (auto r = t->begin(); r != t->end();) {
      const auto p = pending.constFind(r.key());
      if (p == pending.cend() || *p != r.value()) {
        r = t->erase(r);
        changed = true;
      } else {
        ++r;
      }
    }
    if (t->isEmpty()) rows.erase(t);
  }
  qint64 count() const {
    qint64 n = 0;
    for (const auto& t : rows) n += t.size();
    return n;
  }
  static Refusals read(const std::optional<QString>& text) {
    Refusals out;
    if (!text) return out;
    const QJsonObject o = QJsonDocument::fromJson(text->toUtf8()).object();
    for (auto t = o.begin(); t != o.end(); ++t) {
      const QJsonObject keys = t.value().toObject();
      for (auto k = keys.begin(); k != keys.end(); ++k) {
        if (k.value().isDouble()) out.rows[t.key()].insert(k.key(), qint64(k.value().toDouble()));
      }
    }
    return out;
  }
  QString text() const {
    QJsonObject o;
    for (auto t = rows.begin(); t != rows.end(); ++t) {
      QJsonObject keys;
      for (auto k = t->begin(); k != t->end(); ++k) keys.insert(k.key(), double(k.value()));
      o.insert(t.key(), keys);
    }
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
  }
};

namespace {

// A row's version for the refusal record: 48 bits of a digest of the row as sent, exact in JSON.
qint64 versionOf(const QJsonObject& row) {
  const QByteArray digest =
      QCryptographicHash::hash(QJsonDocument(row).toJson(QJsonDocument::Compact), QCryptographicHash::Sha256);
  qint64 v = 0;
  for (int i = 0; i < 6; ++i) v = (v << 8) | quint8(digest[i]);
  return v;
}

}  // namespace

QString SupabaseSyncService::refusedKey(const QString& userId) {
  return kRefusedKeyPrefix + userId;
}

QCoro::Task<SupabaseSyncService::Refusals> SupabaseSyncService::readRefusals(QString userId) {
  co_return Refusals::read(co_await settings_->getString(refusedKey(userId)));
}

QCoro::Task<> SupabaseSyncService::writeRefusals(QString userId, Refusals* refusals) {
  if (!refusals->changed) co_return;
  co_await settings_->setString(refusedKey(userId), refusals->text());
  refusals->changed = false;
}

struct SupabaseSyncService::RunSlot {
  std::optional<SyncStatus> status;
  std::exception_ptr error;
  bool done = false;
};

SupabaseSyncService::SupabaseSyncService(CloudClient& client, SyncRepositories repos, AuthService& auth,
                                         const Clock& clock, QObject* parent)
    : QObject(parent),
      client_(&client),
      tasks_(&repos.tasks),
      sessions_(&repos.sessions),
      attributions_(&repos.attributions),
      settings_(&repos.settings),
      auth_(&auth),
      clock_(&clock),
      profile_(
          client, repos.profiles, [&auth] { return auth.currentUserId(); }, clock) {
  retry_.setSingleShot(true);
  connect(&retry_, &QTimer::timeout, this, [this] { catchUp(QStringLiteral("retry while offline")); });
}

SupabaseSyncService::~SupabaseSyncService() {
  stopRealtime();
}

QString SupabaseSyncService::cursorKey(const QString& name, const QString& userId) {
  return QStringLiteral("_sync_cursor_") + name + QLatin1Char(':') + userId;
}

void SupabaseSyncService::setPageSize(int rows) {
  pageSize_ = std::max(1, rows);
}

// ---- Serialised runs ----------------------------------------------------------------------------

QCoro::Task<SyncStatus> SupabaseSyncService::syncNow() {
  if (!running_) co_return co_await runSerialised();
  // A run is going: wait for it, then share the one run that follows it.
  if (!queued_) queued_ = std::make_shared<RunSlot>();
  const std::shared_ptr<RunSlot> slot = queued_;
  QPointer<SupabaseSyncService> self(this);
  while (!slot->done) {
    co_await qCoro(this, &SupabaseSyncService::runFinished, std::chrono::seconds(1));
    if (!self) serviceClosed();
  }
  if (slot->error) std::rethrow_exception(slot->error);
  // A copy: every waiter of the slot gets the result, and QCoro's return_value moves from a
  // non-const lvalue.
  const SyncStatus shared = *slot->status;
  co_return shared;
}

QCoro::Task<SyncStatus> SupabaseSyncService::runSerialised() {
  QPointer<SupabaseSyncService> self(this);
  running_ = true;
  publishStart();
  std::optional<Outcome> outcome;
  std::exception_ptr error;
  try {
    outcome = co_await run();
  } catch (...) {
    error = std::current_exception();
  }
  if (!self) serviceClosed();
  running_ = false;
  publishEnd(outcome ? &*outcome : nullptr, error);
  startQueuedRun();
  if (error) std::rethrow_exception(error);
  co_return outcome->status;
}

void SupabaseSyncService::startQueuedRun() {
  if (!queued_) return;
  std::shared_ptr<RunSlot> slot = std::move(queued_);
  queued_.reset();
  detach(runQueued(std::move(slot)), QStringLiteral("sync: queued run failed: "));
}

QCoro::Task<> SupabaseSyncService::runQueued(std::shared_ptr<RunSlot> slot) {
  QPointer<SupabaseSyncService> self(this);
  try {
    slot->status = co_await runSerialised();
  } catch (...) {
    slot->error = std::current_exception();
  }
  slot->done = true;
  if (self) Q_EMIT runFinished();
}

void SupabaseSyncService::publishStart() {
  SyncActivity a = activity_.get();
  a.running = true;
  activity_.set(std::move(a));
}

void SupabaseSyncService::publishEnd(const Outcome* outcome, std::exception_ptr error) {
  SyncActivity a = activity_.get();
  a.running = running_ || queued_;
  a.lastFinishedAt = clock_->now();
  if (outcome) {
    a.lastError.reset();
    a.lastNotSignedIn = outcome->notSignedIn;
    a.lastTasks = outcome->tasks;
    a.lastSessions = outcome->sessions;
    a.pendingTasks = outcome->pending.pendingTasks;
    a.pendingSessions = outcome->pending.pendingSessions;
    a.pendingAttributions = outcome->pending.pendingAttributions;
    a.refused = outcome->refused;
  } else {
    a.lastError = classifySyncFailure(error);
  }
  // Offline: try again with growing pauses until a run gets through (or the channel rejoins first).
  scheduleRetry(a.lastError && a.lastError->kind == SyncFailureKind::offline);
  activity_.set(std::move(a));
}

// ---- One run ------------------------------------------------------------------------------------

QCoro::Task<SupabaseSyncService::Outcome> SupabaseSyncService::run() {
  QPointer<SupabaseSyncService> self(this);
  const AppSettings settings = co_await settings_->load();
  if (!self) serviceClosed();
  const bool zh = settings.locale.startsWith(QLatin1String("zh"));
  const std::optional<QString> signedIn = auth_->currentUserId();
  if (!signedIn) {
    Outcome out;
    out.notSignedIn = true;
    out.status = co_await status();
    out.pending = out.status;
    out.status.message = zh ? QStringLiteral("请先登录") : QStringLiteral("Please log in first");
    co_return out;
  }
  const QString userId = *signedIn;

  const Pulled pulled = co_await pull(userId);
  if (!self) serviceClosed();
  co_await backfill(kTagsBackfillKey, true);
  if (!self) serviceClosed();
  co_await backfill(kRepeatBackfillKey, false);
  if (!self) serviceClosed();
  try {
    co_await profile_.pull();
  } catch (const std::exception& e) {
    log::debug(QStringLiteral("pullProfile failed: ") + errorText(e));
  }
  if (!self) serviceClosed();
  try {
    co_await profile_.push();
  } catch (const std::exception& e) {
    log::debug(QStringLiteral("pushProfile threw: ") + errorText(e));
  }
  if (!self) serviceClosed();

  Refusals refusals = co_await readRefusals(userId);
  if (!self) serviceClosed();
  qint64 pushedTasks = 0;
  qint64 pushedSessions = 0;
  std::exception_ptr pushFailure;
  try {
    pushedTasks = co_await pushTasks(userId, &refusals);
    if (!self) serviceClosed();
    pushedSessions = co_await pushSessions(userId, &refusals);
  } catch (...) {
    pushFailure = std::current_exception();
  }
  if (!self) serviceClosed();
  if (!pushFailure) {
    try {
      co_await pushAttributions(userId, &refusals);
    } catch (const std::exception& e) {
      log::debug(QStringLiteral("attributions push failed (remote table missing?): ") + errorText(e));
    }
    if (!self) serviceClosed();
  }
  // Refusals found before a failure are kept too, so the next run does not stall on them again.
  co_await writeRefusals(userId, &refusals);
  if (!self) serviceClosed();
  if (pushFailure) std::rethrow_exception(pushFailure);

  Outcome out;
  out.tasks = pushedTasks + pulled.tasks;
  out.sessions = pushedSessions + pulled.sessions;
  out.status.enabled = true;
  if (out.tasks + out.sessions > 0) {
    out.status.message = zh ? QStringLiteral("已同步 %1 个土豆、%2 个番茄").arg(out.tasks).arg(out.sessions)
                            : QStringLiteral("Synced %1 todo(s), %2 pomodoro(s)").arg(out.tasks).arg(out.sessions);
  } else {
    out.status.message = zh ? QStringLiteral("已是最新") : QStringLiteral("Up to date");
  }
  out.refused = refusals.count();
  try {
    out.pending = co_await status();
  } catch (const std::exception& e) {
    // Only the indicator's counts are missing; the run itself is done.
    log::debug(QStringLiteral("sync: pending rows not counted: ") + errorText(e));
  }
  co_return out;
}

QCoro::Task<SyncStatus> SupabaseSyncService::status() {
  // Only what this account can send: its own rows and rows of nobody (claimed when sent), less the
  // ones the server refused. Signed out (no indicator is shown), every pending row.
  const QString userId = auth_->currentUserId().value_or(QString());
  Refusals refusals;
  if (!userId.isEmpty()) refusals = co_await readRefusals(userId);
  const auto sendable = [&](const std::optional<QString>& owner, const QString& table, const QString& key,
                            const auto& row) {
    if (userId.isEmpty()) return true;
    return ownedByOrUnowned(owner, userId) && !refusals.holds(table, key, versionOf(row()));
  };
  SyncStatus s;
  s.enabled = true;
  const QList<Task> tasks = co_await tasks_->getPendingSync();
  for (const Task& t : tasks)
    s.pendingTasks += sendable(t.userId, remote::kTasks, t.id, [&] { return remote::taskRow(t, userId); });
  const QList<PomodoroSession> sessions = co_await sessions_->getPendingSync();
  for (const PomodoroSession& p : sessions)
    s.pendingSessions += sendable(p.userId, remote::kSessions, p.id, [&] { return remote::sessionRow(p, userId); });
  const QList<SessionAttribution> attributions = co_await attributions_->getPendingSync();
  for (const SessionAttribution& a : attributions) {
    s.pendingAttributions += sendable(a.userId, remote::kAttributions, a.sessionId + QLatin1Char('/') + a.taskId,
                                      [&] { return remote::attributionRow(a, userId); });
  }
  co_return s;
}

QCoro::Task<> SupabaseSyncService::backfill(QString key, bool tags) {
  const QString name = tags ? QStringLiteral("tags-backfill") : QStringLiteral("repeat-backfill");
  try {
    const std::optional<QString> done = co_await settings_->getString(key);
    if (done == QStringLiteral("1")) co_return;
    const int n =
        tags ? co_await tasks_->clearSyncedAtWhereTagsPresent() : co_await tasks_->clearSyncedAtWhereRepeatPresent();
    log::debug(name + QStringLiteral(": cleared syncedAt on ") + QString::number(n) +
               (tags ? QStringLiteral(" local tasks with tags") : QStringLiteral(" local tasks with repeat config")));
    co_await settings_->setString(key, QStringLiteral("1"));
  } catch (const std::exception& e) {
    log::debug(name + QStringLiteral(" failed: ") + errorText(e));
  }
}

QCoro::Task<> SupabaseSyncService::pullProfile() {
  co_await profile_.pull();
}

QCoro::Task<ProfilePushOutcome> SupabaseSyncService::pushProfile() {
  co_return co_await profile_.push();
}

// ---- Pull ---------------------------------------------------------------------------------------

QCoro::Task<SupabaseSyncService::Pulled> SupabaseSyncService::pull(QString userId) {
  Pulled out;
  // Attributions first: a task then arrives to the live attributions its count is checked against,
  // and a session finds the attributions the server holds for it before any is made up locally.
  try {
    co_await pullTable(remote::kAttributions, QStringLiteral("attributions"), userId);
  } catch (const std::exception& e) {
    log::debug(QStringLiteral("attributions pull failed (remote table missing?): ") + errorText(e));
  }
  out.tasks = co_await pullTable(remote::kTasks, QStringLiteral("tasks"), userId);
  out.sessions = co_await pullTable(remote::kSessions, QStringLiteral("sessions"), userId);
  co_return out;
}

QCoro::Task<qint64> SupabaseSyncService::pullTable(QString table, QString cursorName, QString userId) {
  QPointer<SupabaseSyncService> self(this);
  const QString key = cursorKey(cursorName, userId);
  std::optional<qint64> cursor;
  {
    const std::optional<QString> stored = co_await settings_->getString(key);
    bool ok = false;
    const qint64 n = stored ? stored->toLongLong(&ok) : 0;
    if (ok) cursor = n;
  }
  if (!self) serviceClosed();
  qint64 applied = 0;
  for (;;) {
    CloudSelect q;
    q.table = table;
    q.filters = {CloudFilter{QStringLiteral("user_id"), QStringLiteral("eq"), userId}};
    if (cursor) q.filters << CloudFilter{QStringLiteral("change_seq"), QStringLiteral("gt"), QString::number(*cursor)};
    q.orderAsc = QStringLiteral("change_seq");
    q.limit = pageSize_;
    const QJsonArray rows = co_await client_->select(q);
    if (!self) serviceClosed();

    const std::optional<qint64> before = cursor;
    std::exception_ptr failure;
    for (const QJsonValue& value : rows) {
      const QJsonObject row = value.toObject();
      bool skipped = false;
      QString why;
      try {
        if (co_await applyRow(table, row)) ++applied;
      } catch (const remote::BadRemoteRow& e) {
        skipped = true;
        why = e.reason();
      } catch (const StoreError& e) {
        if (!isRowFault(e)) {
          failure = std::current_exception();
        } else {
          skipped = true;
          why = e.message();
        }
      } catch (...) {
        failure = std::current_exception();
      }
      if (!self) serviceClosed();
      if (failure) break;
      if (skipped)
        log::debug(QStringLiteral("sync: skipped %1 row %2: %3").arg(table, remote::rowKey(table, row), why));
      // Handled (applied, kept or skipped): the cursor may pass it.
      if (const std::optional<qint64> seq = remote::changeSeq(row)) cursor = std::max(cursor.value_or(*seq), *seq);
    }
    if (cursor != before) {
      co_await settings_->setString(key, QString::number(*cursor));
      if (!self) serviceClosed();
    }
    if (failure) std::rethrow_exception(failure);
    // A short page is the last; so is a page that could not move the cursor (rows without a
    // sequence number), which would otherwise be asked for again and again.
    if (rows.size() < pageSize_ || cursor == before) break;
  }
  co_return applied;
}

QCoro::Task<bool> SupabaseSyncService::applyRow(QString table, QJsonObject row) {
  if (table == remote::kTasks) {
    TaskPatch patch = remote::taskPatch(row, clock_->now());
    const QString id = *patch.id.value();
    if (!co_await tasks_->applyFromRemoteIfNewer(std::move(patch))) co_return false;
    // The newer row wins as a whole, its count too, which another device may have written before
    // it saw this device's tomatoes: the count is made right again here and travels back.
    co_await recount(id);
    co_return true;
  }
  if (table == remote::kSessions) co_return co_await applySession(std::move(row));
  co_return co_await applyAttribution(std::move(row));
}

QCoro::Task<bool> SupabaseSyncService::applySession(QJsonObject row) {
  PomodoroSessionPatch patch = remote::sessionPatch(row, clock_->now());
  const bool applied = co_await sessions_->applyFromRemoteIfNewer(patch);
  if (!applied) co_return false;
  const std::optional<QString> taskId = patch.taskId.value();
  if (!taskId || taskId->isEmpty()) co_return true;
  // Only a finished work phase is a tomato: the timer records its active task on a phase from the
  // start, and a running or abandoned one must not count on other devices.
  const std::optional<QString> status = patch.status.value();
  if (!status || *status != QStringLiteral("completed")) co_return true;
  if (patch.type.value() != QStringLiteral("work")) co_return true;
  // A session recorded with one task gains the attribution the counts rely on, unless the pair
  // already has a row (a removed one means the user took the tomato away from that task).
  SessionAttributionPatch a;
  a.sessionId = *patch.id.value();
  a.taskId = *taskId;
  a.userId = patch.userId.value();
  a.createdAt = patch.updatedAt.value();
  a.updatedAt = patch.updatedAt.value();
  a.deletedAt = std::nullopt;
  a.syncedAt = clock_->now();
  if (co_await attributions_->insertIfMissing(std::move(a))) co_await recount(*taskId);
  co_return true;
}

QCoro::Task<bool> SupabaseSyncService::applyAttribution(QJsonObject row) {
  SessionAttributionPatch patch = remote::attributionPatch(row, clock_->now());
  const QString taskId = *patch.taskId.value();
  if (!co_await attributions_->applyFromRemoteIfNewer(std::move(patch))) co_return false;
  co_await recount(taskId);
  co_return true;
}

QCoro::Task<> SupabaseSyncService::recount(QString taskId) {
  const qint64 live = co_await attributions_->countLiveForTask(taskId);
  const std::optional<Task> task = co_await tasks_->getById(taskId);
  // A count that is already right is not pushed again; a task not here yet arrives with its own.
  if (!task || task->completedPomodoros == live) co_return;
  // Stamped past the stored row even when that row's stamp lies ahead of this clock (another device's
  // clock runs fast): a correction stamped earlier would lose on the server and come back every run.
  co_await tasks_->setCompletedPomodoros(taskId, live, task->updatedAt.addSecs(1));
}

// ---- Realtime -----------------------------------------------------------------------------------

void SupabaseSyncService::startRealtime(QString userId) {
  stopRealtime();
  QPointer<SupabaseSyncService> self(this);
  client_->subscribe(QStringLiteral("sync:") + userId, {remote::kTasks, remote::kSessions, remote::kAttributions},
                     [self](const QString& table, const QString&, const std::optional<QJsonObject>& record) {
                       // Removals carry no row: rows are never removed by the application.
                       if (!self || !record || record->isEmpty()) return;
                       detach(self->applyRealtime(table, *record), QStringLiteral("sync: realtime change failed: "));
                     });
  // Joined again after the connection came back: what changed meanwhile on either side is not in any
  // event, so a run catches up.
  // The first join follows the sign-in's own run; every later one is a reconnection.
  joinedBefore_ = false;
  client_->setRealtimeJoinListener([self] {
    if (!self) return;
    if (!self->joinedBefore_) {
      self->joinedBefore_ = true;
      return;
    }
    self->catchUp(QStringLiteral("realtime joined again"));
  });
  realtimeOpen_ = true;
}

void SupabaseSyncService::catchUp(const QString& why) {
  if (!auth_->currentUserId()) return;
  log::debug(QStringLiteral("sync: catching up (") + why + QStringLiteral(")"));
  detach(catchUpRun(), QStringLiteral("sync: catch-up failed: "));
}

QCoro::Task<> SupabaseSyncService::catchUpRun() {
  try {
    co_await syncNow();
  } catch (const std::exception& e) {
    // The indicator shows it, and an offline failure schedules the next try.
    log::debug(QStringLiteral("Sync failed: ") + errorText(e));
  }
}

void SupabaseSyncService::setRetryDelays(QList<int> milliseconds) {
  if (!milliseconds.isEmpty()) retryDelays_ = std::move(milliseconds);
}

void SupabaseSyncService::scheduleRetry(bool offline) {
  if (!offline || !auth_->currentUserId()) {
    retryAttempt_ = 0;
    retry_.stop();
    return;
  }
  const int delay = retryDelays_.at(std::min<qsizetype>(retryAttempt_, retryDelays_.size() - 1));
  ++retryAttempt_;
  retry_.start(delay);
}

void SupabaseSyncService::stopRealtime() {
  if (!realtimeOpen_) return;
  realtimeOpen_ = false;
  client_->setRealtimeJoinListener(nullptr);
  client_->unsubscribe();
}

QCoro::Task<> SupabaseSyncService::applyRealtime(QString table, QJsonObject row) {
  if (table != remote::kTasks && table != remote::kSessions && table != remote::kAttributions) co_return;
  try {
    co_await applyRow(table, row);
  } catch (const remote::BadRemoteRow& e) {
    log::debug(QStringLiteral("sync: skipped %1 row %2: %3").arg(table, remote::rowKey(table, row), e.reason()));
  }
}

// ---- Push ---------------------------------------------------------------------------------------

namespace {

// The columns of a patch that say what a row is, for comparing a pushed row with the server's
// answer: local-only columns, the owner and the sync stamp left out.
void keepContent(TaskPatch& p) {
  p.syncedAt = {};
  p.userId = {};
  p.lastRemindedAt = {};
}
void keepContent(PomodoroSessionPatch& p) {
  p.syncedAt = {};
  p.userId = {};
}
void keepContent(SessionAttributionPatch& p) {
  p.syncedAt = {};
  p.userId = {};
}

template <typename Record, typename Patch, typename Repo>
struct Pusher {
  CloudClient* client;
  Repo* repo;
  const Clock* clock;
  QString table;
  QString onConflict;
  QJsonObject (*toRow)(const Record&, const QString&);
  Patch (*toPatch)(const QJsonObject&, const QDateTime&);
  QString (*key)(const Record&);
};

// The server kept a different row with the very stamp this one carried (an edit made within the
// same second as the previous one, whose whole-second stamp cannot tell them apart).
template <typename Record, typename Patch>
bool lostTie(const Patch& answer, const Record& sent) {
  if (encoding::toSeconds(*answer.updatedAt.value()) != encoding::toSeconds(sent.updatedAt)) return false;
  Patch a = answer;
  Patch b = Patch::from(sent);
  keepContent(a);
  keepContent(b);
  return !(a == b);
}

// Pushes one pending row and stores the server's answer over it unless it was edited meanwhile.
// A row that lost a tie is stamped one second later (again only while unedited) and pushed once
// more, so the edit is not silently replaced by the version it followed.
template <typename Record, typename Patch, typename Repo>
QCoro::Task<> pushOne(Pusher<Record, Patch, Repo> p, Record local, QString userId) {
  for (int attempt = 0;; ++attempt) {
    const QJsonObject stored = co_await p.client->upsert(p.table, p.toRow(local, userId), p.onConflict);
    Patch answer;
    try {
      answer = p.toPatch(stored, p.clock->now());
    } catch (const remote::BadRemoteRow& e) {
      log::debug(
          QStringLiteral("sync: pushed %1 row %2 came back unreadable: %3").arg(p.table, p.key(local), e.reason()));
      co_return;
    }
    if (attempt == 0 && lostTie(answer, local)) {
      Patch later = Patch::from(local);
      keepContent(later);
      later.userId = local.userId;
      later.updatedAt = local.updatedAt.addSecs(1);
      later.syncedAt = std::nullopt;
      if (!co_await p.repo->storePushed(later, local)) co_return;  // edited meanwhile: still pending
      local.updatedAt = local.updatedAt.addSecs(1);
      continue;
    }
    co_await p.repo->storePushed(std::move(answer), local);
    co_return;
  }
}

QString taskKey(const Task& t) {
  return t.id;
}
QString sessionKey(const PomodoroSession& s) {
  return s.id;
}
QString attributionKey(const SessionAttribution& a) {
  return a.sessionId + QLatin1Char('/') + a.taskId;
}

}  // namespace

QCoro::Task<bool> SupabaseSyncService::pushRow(QString table, QString key, qint64 version, Refusals* refusals,
                                               QCoro::Task<> push) {
  try {
    co_await std::move(push);
  } catch (const CloudError& e) {
    if (!isRowRefusal(e)) throw;
    refusals->refuse(table, key, version);
    log::debug(QStringLiteral("sync: server refused %1 row %2 (%3): %4").arg(table, key, e.code(), e.message()));
    co_return false;
  }
  co_return true;
}

QCoro::Task<qint64> SupabaseSyncService::pushTasks(QString userId, Refusals* refusals) {
  QPointer<SupabaseSyncService> self(this);
  const QList<Task> pending = co_await tasks_->getPendingSync();
  const Pusher<Task, TaskPatch, TaskRepository> pusher{
      client_, tasks_, clock_, remote::kTasks, {}, &remote::taskRow, &remote::taskPatch, &taskKey};
  QHash<QString, qint64> mine;
  qint64 pushed = 0;
  for (const Task& task : pending) {
    if (!self) serviceClosed();
    // Another account's rows wait for that account; rows without an owner are claimed.
    if (!ownedByOrUnowned(task.userId, userId)) continue;
    const qint64 version = versionOf(remote::taskRow(task, userId));
    mine.insert(task.id, version);
    if (refusals->holds(remote::kTasks, task.id, version)) continue;
    if (!co_await pushRow(remote::kTasks, task.id, version, refusals, pushOne(pusher, task, userId))) continue;
    if (!self) serviceClosed();
    // The server may have kept a newer row whose count was written without this device's tomatoes.
    co_await recount(task.id);
    ++pushed;
  }
  refusals->keepOnly(remote::kTasks, mine);
  co_return pushed;
}

QCoro::Task<qint64> SupabaseSyncService::pushSessions(QString userId, Refusals* refusals) {
  QPointer<SupabaseSyncService> self(this);
  const QList<PomodoroSession> pending = co_await sessions_->getPendingSync();
  const Pusher<PomodoroSession, PomodoroSessionPatch, PomodoroRepository> pusher{
      client_, sessions_, clock_, remote::kSessions, {}, &remote::sessionRow, &remote::sessionPatch, &sessionKey};
  QHash<QString, qint64> mine;
  qint64 pushed = 0;
  for (const PomodoroSession& session : pending) {
    if (!self) serviceClosed();
    if (!ownedByOrUnowned(session.userId, userId)) continue;
    const qint64 version = versionOf(remote::sessionRow(session, userId));
    mine.insert(session.id, version);
    if (refusals->holds(remote::kSessions, session.id, version)) continue;
    if (!co_await pushRow(remote::kSessions, session.id, version, refusals, pushOne(pusher, session, userId))) continue;
    ++pushed;
  }
  refusals->keepOnly(remote::kSessions, mine);
  co_return pushed;
}

QCoro::Task<qint64> SupabaseSyncService::pushAttributions(QString userId, Refusals* refusals) {
  QPointer<SupabaseSyncService> self(this);
  const QList<SessionAttribution> pending = co_await attributions_->getPendingSync();
  const Pusher<SessionAttribution, SessionAttributionPatch, SessionAttributionRepository> pusher{
      client_,
      attributions_,
      clock_,
      remote::kAttributions,
      remote::kAttributionKey,
      &remote::attributionRow,
      &remote::attributionPatch,
      &attributionKey};
  QHash<QString, qint64> mine;
  qint64 pushed = 0;
  for (const SessionAttribution& a : pending) {
    if (!self) serviceClosed();
    if (!ownedByOrUnowned(a.userId, userId)) continue;
    const QString key = attributionKey(a);
    const qint64 version = versionOf(remote::attributionRow(a, userId));
    mine.insert(key, version);
    if (refusals->holds(remote::kAttributions, key, version)) continue;
    if (!co_await pushRow(remote::kAttributions, key, version, refusals, pushOne(pusher, a, userId))) continue;
    if (!self) serviceClosed();
    // The server may have kept another device's newer version of the pair (removed or revived).
    co_await recount(a.taskId);
    ++pushed;
  }
  refusals->keepOnly(remote::kAttributions, mine);
  co_return pushed;
}

}  // namespace qm
