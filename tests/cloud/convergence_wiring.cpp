#include "convergence_harness.h"

namespace qm::convergence {

std::unique_ptr<SupabaseSyncService> makeSyncService(Device& d) {
  auto sync = std::make_unique<SupabaseSyncService>(
      *d.cloud, SyncRepositories{*d.tasks, *d.sessions, *d.attributions, *d.settings, *d.profiles}, d.auth, d.clock);
  sync->setPageSize(7);
  return sync;
}

}  // namespace qm::convergence
