/*
 * Turns the exception a sync run ended with into a failure kind for the indicator, and gives the
 * local-only service its do-nothing answers: an empty SyncStatus (enabled false) and skipped for a
 * profile push.
 */
#include "data/sync/sync_service.h"

#include "data/local/store_error.h"
#include "data/sync/cloud_client.h"

namespace qm {

// A null pointer and any exception of an unknown type both fall through to other.
SyncFailure classifySyncFailure(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const CloudError& e) {
    static const QStringList sessionCodes{
        QStringLiteral("PGRST301"),         QStringLiteral("PGRST303"),          QStringLiteral("bad_jwt"),
        QStringLiteral("session_not_found"), QStringLiteral("refresh_token_not_found"),
        QStringLiteral("refresh_token_already_used"), QStringLiteral("user_not_found")};
    // Session loss is checked before the status, so a 401 or a listed code always reads as
    // signedOut and never as a server failure.
    if (e.status() == 401 || sessionCodes.contains(e.code())) return {SyncFailureKind::signedOut, 0};
    if (e.status() == 0) {
      // The client's own refusals without a session, else a request that got no answer.
      if (e.message().startsWith(QLatin1String("Not signed in")) || e.message().startsWith(QLatin1String("Signed out")))
        return {SyncFailureKind::signedOut, 0};
      return {SyncFailureKind::offline, 0};
    }
    return {SyncFailureKind::server, e.status()};
  } catch (const StoreError&) {
    return {SyncFailureKind::store, 0};
  } catch (...) {
  }
  return {SyncFailureKind::other, 0};
}

QCoro::Task<SyncStatus> NoopSyncService::syncNow() {
  co_return SyncStatus{};
}

QCoro::Task<> NoopSyncService::pullProfile() {
  co_return;
}

QCoro::Task<ProfilePushOutcome> NoopSyncService::pushProfile() {
  co_return ProfilePushOutcome::skipped;
}

}  // namespace qm
