#pragma once

#include <QString>

namespace qm {

// The cloud project a build talks to, from the build settings SUPABASE_URL and SUPABASE_ANON_KEY
// (cmake -DSUPABASE_URL=... -DSUPABASE_ANON_KEY=...; the key is the publishable one). Empty means local-only.
struct CloudConfig {
  QString url;
  QString anonKey;
  bool configured() const { return !url.isEmpty() && !anonKey.isEmpty(); }
  static CloudConfig fromBuild();
};

// The process-wide cloud connection. Until a cloud client is wired in it only decides whether the
// project is configured and reports a missing configuration by a log line, never by failing.
class SupabaseService final {
 public:
  explicit SupabaseService(CloudConfig config) : config_(std::move(config)) {}
  void init();
  bool initialized() const { return initialized_; }
  // Called by the cloud client once it has initialised (and by tests standing in for it).
  void setClientReady() { initialized_ = config_.configured(); }
  const CloudConfig& config() const { return config_; }

 private:
  CloudConfig config_;
  bool initialized_ = false;
};

}  // namespace qm
