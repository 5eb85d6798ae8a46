// The C++ path to the local Supabase test server: start it, arrange a user, and check that the
// server's own Auth answers for the session the test minted.

#include "support/cloud_test_server.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

// The bearer token of the minted session must resolve, through the server's own Auth endpoint, to
// the created user. After revokeUser the same token is refused with 403 session_not_found.
TEST(CloudTestServer, MintedSessionIsTheUsersAndRevocationEndsIt) {
  CloudTestServer server;
  ASSERT_TRUE(server.url().startsWith(QStringLiteral("http://127.0.0.1:")));

  const QJsonObject user = server.createUser(QStringLiteral("ann@example.com"));
  const QString userId = user.value(u"id").toString();
  ASSERT_FALSE(userId.isEmpty());

  // 120 is the lifetime in seconds, which comes back as expires_in.
  const QJsonObject session = server.mintSession(QStringLiteral("ann@example.com"), 120);
  EXPECT_EQ(session.value(u"token_type").toString(), QStringLiteral("bearer"));
  EXPECT_EQ(session.value(u"expires_in").toInt(), 120);
  const QByteArray bearer = "Bearer " + session.value(u"access_token").toString().toUtf8();

  const auto me = server.request("GET", QStringLiteral("/auth/v1/user"), {}, {{"Authorization", bearer}});
  ASSERT_EQ(me.status, 200) << me.body.toStdString();
  EXPECT_EQ(me.object().value(u"id").toString(), userId);
  EXPECT_EQ(me.object().value(u"email").toString(), QStringLiteral("ann@example.com"));

  server.revokeUser(userId);
  // This call adds an API version header; the check reads the refusal's code field from the
  // response body.
  const auto after = server.request("GET", QStringLiteral("/auth/v1/user"), {},
                                    {{"Authorization", bearer}, {"X-Supabase-Api-Version", "2024-01-01"}});
  EXPECT_EQ(after.status, 403);
  EXPECT_EQ(after.object().value(u"code").toString(), QStringLiteral("session_not_found"));
}

// Arranging calls throw std::runtime_error when the server refuses: minting for an unknown email,
// and creating an email that already exists.
TEST(CloudTestServer, ArrangingCallsReportTheServersRefusal) {
  CloudTestServer server;
  EXPECT_THROW(server.mintSession(QStringLiteral("nobody@example.com")), std::runtime_error);
  server.createUser(QStringLiteral("bob@example.com"));
  EXPECT_THROW(server.createUser(QStringLiteral("bob@example.com")), std::runtime_error);
}

}  // namespace
}  // namespace qm::test
