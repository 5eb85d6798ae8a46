#pragma once

// What the sync service is doing and how its last run ended, for the account section's indicator.
// One immutable value, replaced as a whole and announced by SyncActivityCell::changed (on the UI
// thread). Failures are reduced to a kind and an HTTP status: never a message, token or row.

#include <QDateTime>
#include <QObject>

#include <exception>
#include <optional>

namespace qm {

enum class SyncFailureKind {
  offline,    // the server could not be reached (no network, no answer in time)
  server,     // the server answered with an error status (`status`)
  signedOut,  // the session is gone or no longer accepted
  store,      // the local database failed
  other,
};

struct SyncFailure {
  SyncFailureKind kind = SyncFailureKind::other;
  int status = 0;  // the HTTP status for `server`, else 0
  bool operator==(const SyncFailure&) const = default;
};

// The kind of what a run ended with (a CloudError, a StoreError or anything else).
SyncFailure classifySyncFailure(std::exception_ptr error);

struct SyncActivity {
  bool running = false;
  // The end of the last run (success or failure); absent before the first one.
  std::optional<QDateTime> lastFinishedAt;
  // The last run's failure; absent when it succeeded.
  std::optional<SyncFailure> lastError;
  // The last run found nobody signed in and sent nothing.
  bool lastNotSignedIn = false;
  // Rows the last successful run moved: tasks and sessions pulled (applied) or pushed.
  qint64 lastTasks = 0;
  qint64 lastSessions = 0;
  // Local rows still waiting to be pushed, as counted at the end of the last run.
  qint64 pendingTasks = 0;
  qint64 pendingSessions = 0;
  qint64 pendingAttributions = 0;
  // Local rows the server refused, kept here and not sent again until they change.
  qint64 refused = 0;
  bool operator==(const SyncActivity&) const = default;
};

class SyncActivityCell final : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  const SyncActivity& get() const { return value_; }
  void set(SyncActivity value) {
    if (value == value_) return;
    value_ = std::move(value);
    Q_EMIT changed();
  }

 Q_SIGNALS:
  void changed();

 private:
  SyncActivity value_;
};

}  // namespace qm
