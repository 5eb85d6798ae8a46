#include "convergence_harness.h"

namespace qm::convergence {

std::unique_ptr<SupabaseSyncService> makeSyncService(Device& d) {
  auto sync = std::make_unique<SupabaseSyncService>(
      *d.cloud, SyncRepositories{*d.tasks, *d.sessions, *d.attributions, *d.settings, *d.profiles}, d.auth, d.clock);
  sync->setPageSize(7);
  // The steps decide when a device syncs; a retry timer firing between them would not be in the replay.
  sync->setRetryDelays({3600 * 1000});
  return sync;
}

}  // namespace qm::convergence
