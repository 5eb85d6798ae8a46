#include "data/sync/cloud_config.h"

#include "base/log.h"

#include "cloud_build_config.h"

namespace qm {

CloudConfig CloudConfig::fromBuild() {
  return CloudConfig{QStringLiteral(QM_SUPABASE_URL), QStringLiteral(QM_SUPABASE_ANON_KEY)};
}

void SupabaseService::init() {
  if (!config_.configured()) {
    log::debug(QStringLiteral("Supabase skipped: SUPABASE_URL/SUPABASE_ANON_KEY not provided."));
    return;
  }
  // The cloud client arrives with the sync layer; until then a configured build still runs local-only.
  log::debug(QStringLiteral("Supabase skipped: cloud client not available in this build."));
}

}  // namespace qm
