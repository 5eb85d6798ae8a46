// The client where no server answers: signing out still forgets the session on this device.

#include "data/sync/client/session.h"
#include "data/sync/client/storage.h"
#include "data/sync/client/supabase_client.h"
#include "support/await.h"
#include "support/env.h"

#include <QTcpServer>

#include <gtest/gtest.h>

namespace qm {
namespace {

using test::await;

// An address where nothing listens: a port taken and released again.
QString closedPortUrl() {
  // Port 0 asks the system for any free port; once the probe closes, nothing listens there, so
  // requests to the returned URL fail with a connection error instead of getting a server reply.
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  const quint16 port = probe.serverPort();
  probe.close();
  return QStringLiteral("http://127.0.0.1:") + QString::number(port);
}

TEST(CloudClientOffline, SignOutWithTheNetworkDownStillForgetsTheSession) {
  auto storage = std::make_shared<cloud::MemoryStorage>();
  cloud::Session stored;
  stored.accessToken = QStringLiteral("offline-access-token-123");
  stored.refreshToken = QStringLiteral("offline-refresh-token-456");
  // The session expires an hour (3600 s) from now, so it is still current when it is restored.
  stored.expiresAt = QDateTime::currentSecsSinceEpoch() + 3600;
  stored.user = CloudUser{QStringLiteral("u1"), QStringLiteral("a@example.com")};
  await(storage->write(cloud::encodeSession(stored)));

  test::LogCapture log;
  CloudClientOptions options;
  options.url = closedPortUrl();
  options.anonKey = QStringLiteral("anon-key-for-offline");
  options.log = [](const QString& line) { log::debug(line); };
  options.storage = storage;
  cloud::SupabaseClient client(options);
  QList<AuthEvent> events;
  client.setAuthListener([&events](AuthEvent e, const std::optional<CloudUser>&) { events.append(e); });
  // Restoring only reads the session from storage. The user comes back even though no server
  // answers, and the ASSERT confirms this before sign-out is tried.
  await(client.restoreSession());
  ASSERT_TRUE(client.currentUser());

  await(client.signOut());
  EXPECT_FALSE(client.currentUser());
  EXPECT_FALSE(await(storage->read()));
  // signedIn comes from the restore and signedOut from the sign-out: exactly these two, in this
  // order.
  EXPECT_EQ(events, (QList<AuthEvent>{AuthEvent::signedIn, AuthEvent::signedOut}));
  const QStringList lines = log.lines();
  // The only log line expected is the sign-out warning with the network error appended. The loop
  // then checks that no line contains either token or the anon key.
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Sign-out reached this device only: Network error: "))) << lines[0].toStdString();
  for (const QString& line : lines) {
    EXPECT_FALSE(line.contains(stored.accessToken) || line.contains(stored.refreshToken) ||
                 line.contains(options.anonKey));
  }
}

TEST(CloudClientOffline, UnreadableStoredSessionIsDroppedAndSaysSo) {
  auto storage = std::make_shared<cloud::MemoryStorage>();
  // The stored JSON holds only an access_token. The test expects restore to drop it, leave storage
  // empty and log that it did.
  await(storage->write("{\"access_token\":\"x\"}"));
  test::LogCapture log;
  CloudClientOptions options;
  options.url = closedPortUrl();
  options.anonKey = QStringLiteral("k");
  options.log = [](const QString& line) { log::debug(line); };
  options.storage = storage;
  cloud::SupabaseClient client(options);
  await(client.restoreSession());
  EXPECT_FALSE(client.currentUser());
  EXPECT_FALSE(await(storage->read()));
  EXPECT_TRUE(log.contains(QStringLiteral("Stored cloud session unreadable; signed out.")));
}

TEST(CloudClientOffline, RequestFailureIsAnErrorNeverAnEmptyResult) {
  CloudClientOptions options;
  options.url = closedPortUrl();
  options.anonKey = QStringLiteral("k");
  options.storage = std::make_shared<cloud::MemoryStorage>();
  cloud::SupabaseClient client(options);
  CloudSelect q;
  q.table = QStringLiteral("tasks");
  // Both calls must throw CloudError when no server answers; an empty array would look the same as
  // a table with no matching rows.
  EXPECT_THROW(await(client.select(q)), CloudError);
  EXPECT_THROW(await(client.rpc(QStringLiteral("leaderboard_top"), {})), CloudError);
}

}  // namespace
}  // namespace qm
