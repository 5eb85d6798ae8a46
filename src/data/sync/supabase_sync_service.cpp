#include "data/sync/supabase_sync_service.h"

#include "base/log.h"
#include "data/sync/auth_service.h"

namespace qm {

SupabaseSyncService::SupabaseSyncService(CloudClient& client, ProfileRepository& profiles, AuthService& auth,
                                         const Clock& clock)
    : profile_(client, profiles, [&auth] { return auth.currentUserId(); }, clock) {}

QCoro::Task<SyncStatus> SupabaseSyncService::syncNow() {
  try {
    co_await profile_.pull();
  } catch (const std::exception& e) {
    log::debug(QStringLiteral("pullProfile failed: ") + QString::fromUtf8(e.what()));
  }
  co_await profile_.push();
  co_return SyncStatus{.enabled = true};
}

QCoro::Task<> SupabaseSyncService::pullProfile() {
  co_await profile_.pull();
}

QCoro::Task<ProfilePushOutcome> SupabaseSyncService::pushProfile() {
  co_return co_await profile_.push();
}

}  // namespace qm
