#pragma once

// The sync service of a build with a cloud project. For now it carries the profile (ProfileSync);
// a run is the profile pull then the profile push. Realtime is not followed yet.

#include "data/sync/profile_sync.h"
#include "data/sync/sync_service.h"

namespace qm {

class AuthService;

class SupabaseSyncService final : public SyncService {
 public:
  SupabaseSyncService(CloudClient& client, ProfileRepository& profiles, AuthService& auth,
                      const Clock& clock = SystemClock::instance());

  QCoro::Task<SyncStatus> syncNow() override;
  void startRealtime(QString) override {}
  void stopRealtime() override {}
  // Throws when the server cannot be asked or its row cannot be stored (see ProfileSync::pull).
  QCoro::Task<> pullProfile() override;
  QCoro::Task<ProfilePushOutcome> pushProfile() override;

 private:
  ProfileSync profile_;
};

}  // namespace qm
