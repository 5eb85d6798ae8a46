#include "data/sync/sync_service.h"

namespace qm {

QCoro::Task<SyncStatus> NoopSyncService::syncNow() {
  co_return SyncStatus{};
}

QCoro::Task<> NoopSyncService::pullProfile() {
  co_return;
}

QCoro::Task<ProfilePushOutcome> NoopSyncService::pushProfile() {
  co_return ProfilePushOutcome::skipped;
}

}  // namespace qm
