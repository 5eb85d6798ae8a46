/*
 * Turns the build settings into a CloudConfig, decides whether a project address may carry tokens,
 * loads the cloud module and owns the process-wide client. SupabaseService::init checks the
 * configuration and the address, builds the client options (a log sink and the service's storage),
 * asks the factory for a client, then restores the session. Only after that does initialized_
 * become true, and both client() and prewarm depend on it. loadCloudModule is the default factory:
 * it tries each candidate path in order and returns the first client whose module reports the
 * matching API version.
 */
#include "data/sync/cloud_config.h"

#include "base/log.h"

#include "cloud_build_config.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QLibrary>

namespace qm {

CloudConfig CloudConfig::fromBuild() {
  return CloudConfig{QStringLiteral(QM_SUPABASE_URL), QStringLiteral(QM_SUPABASE_ANON_KEY),
                     QStringLiteral(QM_AUTH_PAGE_URL)};
}

bool isAcceptableProjectUrl(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("https")) return true;
  if (scheme != QLatin1String("http")) return false;
  const QString host = url.host().toLower();
  if (host == QLatin1String("localhost")) return true;
  if (host == QLatin1String("::1") || host == QLatin1String("0:0:0:0:0:0:0:1")) return true;
  // 127.0.0.0/8, four decimal octets each within 0-255.
  static const QRegularExpression v4(QStringLiteral("^127\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
  const auto m = v4.match(host);
  if (!m.hasMatch()) return false;
  for (int i = 1; i <= 3; ++i) {
    // The pattern allows up to three digits per octet, so values from 256 to 999 still match it
    // and are turned away here.
    if (m.captured(i).toInt() > 255) return false;
  }
  return true;
}

namespace {

// These are the module paths in the order loadCloudModule tries them: beside the program first,
// then the relative folder and the build folder when those are compiled in. No file suffix is
// given, and QLibrary tries the platform's own.
QStringList moduleCandidates() {
  const QString programDir = QCoreApplication::applicationDirPath();
  QStringList out{programDir + QStringLiteral("/quillmere-cloud")};
#ifdef QM_CLOUD_MODULE_RELDIR
  out << QDir::cleanPath(programDir + QStringLiteral("/" QM_CLOUD_MODULE_RELDIR "/quillmere-cloud"));
#endif
#ifdef QM_CLOUD_MODULE_BUILD_DIR
  out << QStringLiteral(QM_CLOUD_MODULE_BUILD_DIR "/quillmere-cloud");
#endif
  return out;
}

}  // namespace

std::unique_ptr<CloudClient> loadCloudModule(const CloudClientOptions& options) {
  for (const QString& candidate : moduleCandidates()) {
    // Never unloaded: the client lives until the process ends.
    auto* library = new QLibrary(candidate);
    if (!library->load()) {
      delete library;
      continue;
    }
    // A module that lacks either symbol or reports another API version is logged, unloaded and
    // skipped, so a module built against another API is never called.
    const auto version = reinterpret_cast<QmCloudApiVersion>(library->resolve("qm_cloud_api_version"));
    const auto create = reinterpret_cast<QmCloudCreate>(library->resolve("qm_cloud_create"));
    if (version && create && version() == QM_CLOUD_MODULE_API_VERSION) return std::unique_ptr<CloudClient>(create(&options));
    log::debug(QStringLiteral("Supabase: ") + library->fileName() + QStringLiteral(" is not this version's"));
    library->unload();
    delete library;
  }
  // This is reached when no candidate both loaded and matched; the null result makes init run
  // local-only.
  log::debug(QStringLiteral("Supabase: the cloud module (quillmere-cloud) was not found"));
  return nullptr;
}

SupabaseService::SupabaseService(CloudConfig config, CloudClientFactory factory,
                                 std::shared_ptr<SessionStorage> storage)
    : config_(std::move(config)), factory_(std::move(factory)), storage_(std::move(storage)) {}

SupabaseService::~SupabaseService() = default;

QCoro::Task<> SupabaseService::init() {
  if (!config_.configured()) {
    log::debug(QStringLiteral("Supabase skipped: SUPABASE_URL/SUPABASE_ANON_KEY not provided."));
    co_return;
  }
  if (!isAcceptableProjectUrl(QUrl(config_.url))) {
    // Tokens would travel in clear text: refuse rather than run half-secure.
    log::debug(QStringLiteral("Supabase skipped: SUPABASE_URL must be an https address (http only for a loopback "
                              "test server); running local-only."));
    co_return;
  }
  CloudClientOptions options;
  options.url = config_.url;
  options.anonKey = config_.anonKey;
  options.log = [](const QString& line) { log::debug(line); };
  options.storage = storage_;
  // A null factory and a factory that returns null both leave client_ empty and initialized_
  // false.
  client_ = factory_ ? factory_(options) : nullptr;
  if (!client_) {
    log::debug(QStringLiteral("Supabase skipped: the cloud client could not be loaded; running local-only."));
    co_return;
  }
  // The session is restored before initialized_ is set, so client() stays null until the stored
  // session has been read. If restoreSession throws, initialized_ stays false.
  co_await client_->restoreSession();
  initialized_ = true;
}

QCoro::Task<> SupabaseService::prewarm() {
  // Any exception is caught, so a failed warm-up only logs; the elapsed time is logged on both
  // paths.
  if (!initialized_ || !client_) co_return;
  QElapsedTimer timer;
  timer.start();
  try {
    CloudSelect query;
    query.table = QStringLiteral("tasks");
    query.columns = QStringLiteral("id");
    query.limit = 1;
    (void)co_await client_->selectOne(query);
    log::debug(QStringLiteral("Supabase prewarm completed in ") + QString::number(timer.elapsed()) +
               QStringLiteral("ms"));
  } catch (const std::exception& e) {
    log::debug(QStringLiteral("Supabase prewarm failed (") + QString::number(timer.elapsed()) + QStringLiteral("ms): ") +
               QString::fromUtf8(e.what()));
  }
}

}  // namespace qm
