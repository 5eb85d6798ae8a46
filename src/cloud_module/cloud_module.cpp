// The cloud client's module (quillmere-cloud): QtNetwork, QtWebSockets and QtKeychain stay out of every
// process whose build has no cloud project, and out of the window's start until the cloud is set up.
// The program reaches the client through the two C functions below and the interface in
// data/sync/cloud_client.h.

#include "data/sync/client/supabase_client.h"

extern "C" {

Q_DECL_EXPORT int qm_cloud_api_version() {
  return QM_CLOUD_MODULE_API_VERSION;
}

Q_DECL_EXPORT qm::CloudClient* qm_cloud_create(const qm::CloudClientOptions* options) {
  return new qm::cloud::SupabaseClient(*options);
}
}
