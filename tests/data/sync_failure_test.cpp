// What a failed sync run is called on the indicator: the error's kind, never its message.

#include "data/local/store_error.h"
#include "data/sync/cloud_client.h"
#include "data/sync/sync_activity.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

// Cases without a status split by message: "Network error" gives offline and "Not signed in."
// gives signedOut. With status 401 and code PGRST303, or 403 and session_not_found, the result is
// signedOut with status 0, while 403 with another code is a server failure that keeps its status.
TEST(SyncFailure, KindFollowsTheErrorNotItsWords) {
  struct Case {
    const char* name;
    std::exception_ptr error;
    SyncFailure expected;
  };
  // Only server failures carry the HTTP status, so 503 yields {server, 503}. StoreError maps to
  // store and any other exception to other, both with status 0.
  const Case cases[] = {
      {"no answer", std::make_exception_ptr(CloudError(QStringLiteral("Network error: Connection refused"))),
       {SyncFailureKind::offline, 0}},
      {"server status", std::make_exception_ptr(CloudError(QStringLiteral("upstream"), {}, 503)),
       {SyncFailureKind::server, 503}},
      {"expired token", std::make_exception_ptr(CloudError(QStringLiteral("JWT expired"), QStringLiteral("PGRST303"), 401)),
       {SyncFailureKind::signedOut, 0}},
      {"session gone", std::make_exception_ptr(CloudError(QStringLiteral("gone"), QStringLiteral("session_not_found"), 403)),
       {SyncFailureKind::signedOut, 0}},
      {"no session here", std::make_exception_ptr(CloudError(QStringLiteral("Not signed in."))),
       {SyncFailureKind::signedOut, 0}},
      {"refused row", std::make_exception_ptr(CloudError(QStringLiteral("violates"), QStringLiteral("42501"), 403)),
       {SyncFailureKind::server, 403}},
      {"local store", std::make_exception_ptr(StoreError(QStringLiteral("disk I/O error"))), {SyncFailureKind::store, 0}},
      {"anything else", std::make_exception_ptr(std::runtime_error("boom")), {SyncFailureKind::other, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(classifySyncFailure(c.error), c.expected);
  }
}

}  // namespace
}  // namespace qm
