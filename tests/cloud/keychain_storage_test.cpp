// Where no keychain answers (no secret service, as on CI), the session is kept in memory: one log line
// that says so, without the value, and reads give back what was written.

#include "data/sync/client/storage.h"
#include "support/await.h"
#include "support/env.h"

#include <QUuid>

#include <gtest/gtest.h>

namespace qm {
namespace {

using test::await;

TEST(KeychainStorage, WithoutAKeychainKeepsTheSessionInMemoryAndSaysSoOnce) {
  // No session bus: no secret service can answer (and nothing is written to a real keychain).
  const QByteArray previous = qgetenv("DBUS_SESSION_BUS_ADDRESS");
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quillmere-test-bus");
  test::LogCapture log;
  cloud::KeychainStorage storage(QStringLiteral("https://test-") + QUuid::createUuid().toString(QUuid::Id128),
                                 [](const QString& line) { log::debug(line); });
  EXPECT_FALSE(await(storage.read()));
  await(storage.write("secret-session-value"));
  EXPECT_EQ(await(storage.read()).value_or(QByteArray()), QByteArray("secret-session-value"));
  await(storage.write("secret-session-value-2"));
  EXPECT_EQ(await(storage.read()).value_or(QByteArray()), QByteArray("secret-session-value-2"));
  await(storage.remove());
  EXPECT_FALSE(await(storage.read()));
  const QStringList lines = log.lines();
  ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Cloud session kept in memory only (no keychain")));
  EXPECT_FALSE(lines[0].contains(QStringLiteral("secret-session-value")));
  if (previous.isNull()) qunsetenv("DBUS_SESSION_BUS_ADDRESS");
  else qputenv("DBUS_SESSION_BUS_ADDRESS", previous);
}

}  // namespace
}  // namespace qm
