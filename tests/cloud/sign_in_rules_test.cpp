// Who may hand the application a session: a link is taken silently only for a sign-in started here in
// the last 15 minutes (or pasted into the manual dialog) that replaces nobody; anything else needs the
// user's yes.

#include "core/deep_links.h"
#include "core/registry.h"
#include "data/sync/auth_service.h"
#include "data/sync/cloud_config.h"
#include "support/await.h"
#include "support/env.h"
#include "support/fake_cloud_client.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

using test::await;

const QUrl kLinkA(QStringLiteral("quillmere://login-callback#access_token=x&user=a&email=a@example.com"));
const QUrl kLinkB(QStringLiteral("quillmere://login-callback#user=b&email=b@example.com"));

class SignInRules : public ::testing::Test {
 protected:
  SignInRules() {
    auth.setClock([this] { return now; });
    auth.attach(&client);
  }
  void answer(bool yes) {
    auth.setConfirmHandler([this, yes](SignInConfirmation c) -> QCoro::Task<bool> {
      asked.append(c);
      return answerWith(yes);
    });
  }
  static QCoro::Task<bool> answerWith(bool yes) { co_return yes; }

  QDateTime now = QDateTime(QDate(2026, 3, 7), QTime(9, 0), Qt::UTC);
  test::FakeCloudClient client;
  AuthService auth;
  QList<SignInConfirmation> asked;
};

TEST_F(SignInRules, AttachedServiceIsConfiguredAndFollowsTheClient) {
  EXPECT_TRUE(auth.current().configured);
  EXPECT_FALSE(auth.current().user);
  client.signInAs(CloudUser{QStringLiteral("a"), {}});
  ASSERT_TRUE(auth.current().user);
  EXPECT_EQ(auth.current().user->id, QStringLiteral("a"));
  await(auth.signOut());
  EXPECT_FALSE(auth.current().user);
}

TEST_F(SignInRules, PasswordRecoveryCountsAsASignIn) {
  auth.markSignInRequested();
  EXPECT_TRUE(await(auth.signInFromLink(QUrl(QStringLiteral("quillmere://login-callback#user=a&type=recovery")), false)));
  ASSERT_TRUE(auth.current().user);
  EXPECT_EQ(auth.current().user->id, QStringLiteral("a"));
}

TEST_F(SignInRules, WhenTheUserIsAsked) {
  struct Case {
    const char* name;
    std::optional<int> requestedMinutesAgo;  // Log in pressed
    bool pasted;
    std::optional<QString> signedIn;
    bool expectAsked;
    bool expectReplacing;
  };
  const Case cases[] = {
      {"started here, nobody signed in", 1, false, std::nullopt, false, false},
      {"started here 15 minutes ago", 15, false, std::nullopt, false, false},
      {"started here 16 minutes ago", 16, false, std::nullopt, true, false},
      {"never started here", std::nullopt, false, std::nullopt, true, false},
      {"pasted into the dialog", std::nullopt, true, std::nullopt, false, false},
      {"same account again, not started here", std::nullopt, false, QStringLiteral("a"), true, false},
      {"started here but replaces another account", 1, false, QStringLiteral("b"), true, true},
      {"pasted but replaces another account", std::nullopt, true, QStringLiteral("b"), true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeCloudClient fresh;
    AuthService service;
    QDateTime clock = now;
    service.setClock([&clock] { return clock; });
    service.attach(&fresh);
    if (c.signedIn) fresh.signInAs(CloudUser{*c.signedIn, *c.signedIn + QStringLiteral("@example.com")});
    QList<SignInConfirmation> questions;
    service.setConfirmHandler([&questions](SignInConfirmation q) -> QCoro::Task<bool> {
      questions.append(q);
      return answerWith(true);
    });
    if (c.requestedMinutesAgo) {
      service.markSignInRequested();
      clock = clock.addSecs(*c.requestedMinutesAgo * 60);
    }
    EXPECT_TRUE(await(service.signInFromLink(kLinkA, c.pasted)));
    ASSERT_EQ(questions.size(), c.expectAsked ? 1 : 0);
    if (c.expectAsked) {
      EXPECT_EQ(questions[0].email, QStringLiteral("a@example.com"));
      EXPECT_EQ(questions[0].replacing, c.expectReplacing);
      if (c.expectReplacing) {
        EXPECT_EQ(questions[0].currentEmail, QStringLiteral("b@example.com"));
      }
    }
    ASSERT_TRUE(service.current().user);
    EXPECT_EQ(service.current().user->id, QStringLiteral("a"));
  }
}

TEST_F(SignInRules, DeclinedLinkChangesNothing) {
  client.signInAs(CloudUser{QStringLiteral("b"), QStringLiteral("b@example.com")});
  answer(false);
  auth.markSignInRequested();
  EXPECT_FALSE(await(auth.signInFromLink(kLinkA, false)));
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(client.adopted, 0);
  EXPECT_EQ(auth.current().user->id, QStringLiteral("b"));
}

TEST_F(SignInRules, WithoutAnyoneToAskAForeignLinkIsRefused) {
  EXPECT_THROW(await(auth.signInFromLink(kLinkA, false)), CloudError);
  EXPECT_EQ(client.adopted, 0);
  EXPECT_FALSE(auth.current().user);
}

TEST_F(SignInRules, ARequestIsUsedOnce) {
  answer(true);
  auth.markSignInRequested();
  EXPECT_TRUE(await(auth.signInFromLink(kLinkA, false)));
  EXPECT_TRUE(asked.isEmpty());
  await(auth.signOut());
  EXPECT_TRUE(await(auth.signInFromLink(kLinkB, false)));
  EXPECT_EQ(asked.size(), 1);
}

// The router hands sign-in links to the cloud and logs failures; without the cloud it drops them.
TEST(SignInCallback, RouterLogsTheClientsErrorOrDropsTheLink) {
  test::TempDataDir dir;
  {
    Registry registry(RegistryConfig{dir.path()});
    test::LogCapture log;
    await(_handleAppLink(QUrl(QStringLiteral("quillmere://login-callback?code=abc")), registry, nullptr));
    EXPECT_TRUE(log.contains(QStringLiteral("OAuth callback dropped: Supabase not configured.")));
  }
  test::FakeCloudClient* fake = nullptr;
  SupabaseService cloud(CloudConfig{QStringLiteral("https://p.example.co"), QStringLiteral("key")},
                        [&fake](const CloudClientOptions&) {
                          auto c = std::make_unique<test::FakeCloudClient>();
                          fake = c.get();
                          return c;
                        });
  await(cloud.init());
  ASSERT_TRUE(cloud.initialized());
  RegistryConfig config{dir.path()};
  config.cloud = &cloud;
  Registry registry(config);
  registry.authServiceProvider().attach(cloud.client());
  registry.authServiceProvider().markSignInRequested();
  test::LogCapture log;
  await(_handleAppLink(QUrl(QStringLiteral("quillmere://login-callback?code=abc")), registry, nullptr));
  ASSERT_TRUE(test::waitUntil([&] { return !log.lines().isEmpty(); }));
  EXPECT_EQ(log.lines().first(), QStringLiteral("OAuth callback error: No access_token detected.\n"));
  await(_handleAppLink(kLinkA, registry, nullptr));
  ASSERT_TRUE(test::waitUntil([&] { return registry.authServiceProvider().current().user.has_value(); }));
  EXPECT_EQ(fake->adopted, 1);
}

TEST(SupabaseInit, RefusesPlainHttpToAnotherMachine) {
  int made = 0;
  SupabaseService cloud(CloudConfig{QStringLiteral("http://p.example.co"), QStringLiteral("key")},
                        [&made](const CloudClientOptions&) {
                          ++made;
                          return std::make_unique<test::FakeCloudClient>();
                        });
  test::LogCapture log;
  await(cloud.init());
  EXPECT_FALSE(cloud.initialized());
  EXPECT_EQ(made, 0);
  ASSERT_EQ(log.lines().size(), 1);
  EXPECT_TRUE(log.lines().first().startsWith(QStringLiteral("Supabase skipped: SUPABASE_URL must be an https address")));
}

}  // namespace
}  // namespace qm
