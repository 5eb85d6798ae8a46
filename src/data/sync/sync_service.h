#pragma once

#include "data/sync/sync_activity.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace qm {

// The result of a sync run.
struct SyncStatus {
  bool enabled = false;
  qint64 pendingTasks = 0;
  qint64 pendingSessions = 0;
  qint64 pendingAttributions = 0;
  std::optional<QString> message;
};

enum class ProfilePushOutcome { ok, clean, skipped, takenConflict, error };

// Moves rows between the local store and the cloud. Runs may overlap; every step is idempotent.
class SyncService {
 public:
  virtual ~SyncService() = default;
  virtual QCoro::Task<SyncStatus> syncNow() = 0;
  virtual void startRealtime(QString userId) = 0;
  virtual void stopRealtime() = 0;
  virtual QCoro::Task<> pullProfile() = 0;
  virtual QCoro::Task<ProfilePushOutcome> pushProfile() = 0;
  // True only for the local-only service.
  virtual bool isNoop() const { return false; }

  // The running flag and the outcome of the last run (the local-only service never runs).
  SyncActivityCell& activity() { return activity_; }

 protected:
  SyncActivityCell activity_;
};

// The service of a build without a configured cloud: does nothing and says so.
class NoopSyncService final : public SyncService {
 public:
  QCoro::Task<SyncStatus> syncNow() override;
  void startRealtime(QString) override {}
  void stopRealtime() override {}
  QCoro::Task<> pullProfile() override;
  QCoro::Task<ProfilePushOutcome> pushProfile() override;
  bool isNoop() const override { return true; }
};

}  // namespace qm
