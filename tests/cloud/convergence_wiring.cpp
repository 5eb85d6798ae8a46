#include "convergence_harness.h"

namespace qm::convergence {

std::unique_ptr<SupabaseSyncService> makeSyncService(Device& d) {
  return std::make_unique<SupabaseSyncService>(*d.cloud, *d.profiles, d.auth, d.clock);
}

}  // namespace qm::convergence
