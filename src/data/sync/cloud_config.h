#pragma once

// The cloud project of this build and the process-wide connection to it.
//
// SupabaseService::init() (awaited once by start-up): without SUPABASE_URL or SUPABASE_ANON_KEY it logs
// "Supabase skipped: SUPABASE_URL/SUPABASE_ANON_KEY not provided." and stays uninitialised; with an
// address that is neither https nor a loopback http address it refuses with one log line and the
// build runs local-only. Otherwise it loads the cloud client (the module quillmere-cloud, or the
// factory given for tests), restores the stored session (no network) and sets `initialized`.
// Nothing here logs the key or a token.

#include "data/sync/cloud_client.h"

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace qm {

// From the build settings SUPABASE_URL, SUPABASE_ANON_KEY (the publishable key) and QM_AUTH_PAGE_URL
// (cmake -DSUPABASE_URL=… -DSUPABASE_ANON_KEY=… -DQM_AUTH_PAGE_URL=…). Empty means local-only.
struct CloudConfig {
  QString url;
  QString anonKey;
  QString authPageUrl;
  bool configured() const { return !url.isEmpty() && !anonKey.isEmpty(); }
  static CloudConfig fromBuild();
};

// Whether a project address may carry tokens: https, or http to a loopback address (127.0.0.0/8,
// ::1, localhost) for local test servers.
bool isAcceptableProjectUrl(const QUrl& url);

using CloudClientFactory = std::function<std::unique_ptr<CloudClient>(const CloudClientOptions&)>;

// The client from the module quillmere-cloud beside the program (or in its library folder); null with
// one log line when the module is missing or of another version.
std::unique_ptr<CloudClient> loadCloudModule(const CloudClientOptions& options);

class SupabaseService final {
 public:
  explicit SupabaseService(CloudConfig config, CloudClientFactory factory = loadCloudModule,
                           std::shared_ptr<SessionStorage> storage = nullptr);
  ~SupabaseService();

  QCoro::Task<> init();
  // Times one small request (select id from tasks, at most one row) and logs the outcome.
  QCoro::Task<> prewarm();
  bool initialized() const { return initialized_; }
  CloudClient* client() const { return initialized_ ? client_.get() : nullptr; }
  const CloudConfig& config() const { return config_; }
  // Marks the service initialised without a client (tests of code that only asks `initialized`).
  void setClientReady() { initialized_ = config_.configured(); }

 private:
  CloudConfig config_;
  CloudClientFactory factory_;
  std::shared_ptr<SessionStorage> storage_;
  std::unique_ptr<CloudClient> client_;
  bool initialized_ = false;
};

}  // namespace qm
