// Who may hand the application a session: a link is taken silently only when it carries the state of a
// sign-in started here in the last 15 minutes (once) and replaces nobody; anything else, opened or
// pasted, needs the user's yes.

#include "core/deep_links.h"
#include "core/registry.h"
#include "data/sync/auth_service.h"
#include "data/sync/cloud_config.h"
#include "support/await.h"
#include "support/env.h"
#include "support/fake_cloud_client.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace qm {
namespace {

using test::await;

// kLinkA has no query, so it carries no state; its fragment holds an access token for user a, and
// every sign-in below expects that link to sign in a.
const QUrl kLinkA(QStringLiteral("quillmere://login-callback#access_token=x&user=a&email=a@example.com"));
const QUrl kLinkB(QStringLiteral("quillmere://login-callback#user=b&email=b@example.com"));

// kLinkA as the sign-in page sends it back for `state`.
QUrl linkAWithState(const QString& state) {
  QUrl link = kLinkA;
  // setQuery replaces the query and leaves the token fragment alone, so the state travels as the
  // `state` query item in front of the `#` part.
  link.setQuery(QStringLiteral("state=") + state);
  return link;
}

class SignInRules : public ::testing::Test {
 protected:
  // The clock reads the fixture's `now` each time it is called, so a test can move time by
  // assigning `now`; the service is attached to the fake client only after its clock is set.
  SignInRules() {
    auth.setClock([this] { return now; });
    auth.attach(&client);
  }
  // Each call replaces the confirm handler: every question the service asks is appended to `asked`
  // and answered with `yes`.
  void answer(bool yes) {
    auth.setConfirmHandler([this, yes](SignInConfirmation c) -> QCoro::Task<bool> {
      asked.append(c);
      return answerWith(yes);
    });
  }
  // A coroutine that finishes at once; the handlers return its task, so the handlers are plain
  // lambdas and their captures are not read after they return.
  static QCoro::Task<bool> answerWith(bool yes) { co_return yes; }

  // A fixed UTC instant, so the time windows in these tests do not depend on the machine's clock.
  QDateTime now = QDateTime(QDate(2026, 3, 7), QTime(9, 0), Qt::UTC);
  test::FakeCloudClient client;
  AuthService auth;
  QList<SignInConfirmation> asked;
};

// Attaching alone makes the service report configured with no user; a user signed in on the fake
// client appears in `current()` without any call to the service, and the service's signOut clears
// it again.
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
  // The link carries the state in its query and `type=recovery` in its fragment; a recovery link
  // is taken like any other sign-in and answers true.
  const QString state = auth.beginSignIn();
  EXPECT_TRUE(await(auth.signInFromLink(
      QUrl(QStringLiteral("quillmere://login-callback?state=%1#user=a&type=recovery").arg(state)))));
  ASSERT_TRUE(auth.current().user);
  EXPECT_EQ(auth.current().user->id, QStringLiteral("a"));
}

// Each case runs on a fresh client and service with its own clock, so states and sign-ins never
// carry over from one case to the next.
TEST_F(SignInRules, WhenTheUserIsAsked) {
  enum class LinkState { none, made, other, truncated, usedBefore };
  struct Case {
    const char* name;
    std::optional<int> requestedMinutesAgo;  // Log in pressed
    LinkState state;
    std::optional<QString> signedIn;
    bool expectAsked;
    bool expectReplacing;
  };
  // A row reads: name, minutes between Log in and the link (nullopt means beginSignIn is never
  // called), which state the link carries, who is signed in beforehand, whether a question is
  // expected, and whether it must say an account is replaced; the 15- and 16-minute rows pin the
  // edge of the window.
  const Case cases[] = {
      {"its own state, nobody signed in", 1, LinkState::made, std::nullopt, false, false},
      {"its own state, 15 minutes on", 15, LinkState::made, std::nullopt, false, false},
      {"its own state, 16 minutes on", 16, LinkState::made, std::nullopt, true, false},
      {"Log in pressed, link without a state (forged)", 1, LinkState::none, std::nullopt, true, false},
      {"Log in pressed, someone else's state", 1, LinkState::other, std::nullopt, true, false},
      {"Log in pressed, the state cut short", 1, LinkState::truncated, std::nullopt, true, false},
      {"its own state a second time", 1, LinkState::usedBefore, std::nullopt, true, false},
      {"never started here", std::nullopt, LinkState::none, std::nullopt, true, false},
      {"same account again, not started here", std::nullopt, LinkState::none, QStringLiteral("a"), true, false},
      {"its own state but replaces another account", 1, LinkState::made, QStringLiteral("b"), true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeCloudClient fresh;
    AuthService service;
    QDateTime clock = now;
    // The clock is captured by reference, so advancing it after beginSignIn makes the link arrive
    // that many minutes later.
    service.setClock([&clock] { return clock; });
    service.attach(&fresh);
    // The signed-in user's email is the id plus the example domain, so in b's case the replacing
    // question must show b's address.
    if (c.signedIn) fresh.signInAs(CloudUser{*c.signedIn, *c.signedIn + QStringLiteral("@example.com")});
    QList<SignInConfirmation> questions;
    service.setConfirmHandler([&questions](SignInConfirmation q) -> QCoro::Task<bool> {
      questions.append(q);
      // Every question is answered yes, so each case ends with a signed in; only whether and how
      // the user was asked differs.
      return answerWith(true);
    });
    QString state;
    if (c.requestedMinutesAgo) {
      state = service.beginSignIn();
      // Time moves only after the state is made: 16 becomes 960 seconds, past the 15-minute
      // window, while 15 becomes 900 seconds and stays inside it.
      clock = clock.addSecs(*c.requestedMinutesAgo * 60);
    }
    QUrl link = kLinkA;
    switch (c.state) {
      case LinkState::none:
        break;
      case LinkState::made:
        link = linkAWithState(state);
        break;
      case LinkState::other:
        // A state made by a separate, throwaway service: well formed, but never issued by this
        // one.
        link = linkAWithState(AuthService().beginSignIn());
        break;
      case LinkState::truncated:
        // Drops the last character, so the link carries a prefix of the real state, which must not
        // match.
        link = linkAWithState(state.left(state.size() - 1));
        break;
      case LinkState::usedBefore: {
        // Used by a link that then failed: gone all the same.
        EXPECT_THROW(await(service.signInFromLink(QUrl(QStringLiteral("quillmere://login-callback?state=") + state))),
                     CloudError);
        // The same state again, now together with the tokens; it must count as spent.
        link = linkAWithState(state);
        break;
      }
    }
    // True in every case: silent sign-ins succeed outright and asked ones are confirmed by the
    // handler.
    EXPECT_TRUE(await(service.signInFromLink(link)));
    // ASSERT stops the case before questions[0] is read when the count is wrong.
    ASSERT_EQ(questions.size(), c.expectAsked ? 1 : 0);
    if (c.expectAsked) {
      // The question names the incoming account's email, taken from kLinkA's fragment.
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

TEST_F(SignInRules, StatesAreRandomUrlSafeAndSeveralPagesMayBeOpen) {
  // Two sign-ins begun back to back: each call makes a new state without voiding the one before.
  const QString first = auth.beginSignIn();
  const QString second = auth.beginSignIn();
  EXPECT_NE(first, second);
  // The state has 43 characters, all from the URL-safe set the pattern allows, so it needs no
  // escaping in the link's query.
  EXPECT_EQ(first.size(), 43);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]+$")).match(first).hasMatch()) << first.toStdString();
  answer(true);
  // The first page opened still signs in without a question, and the sign-in voids the other.
  EXPECT_TRUE(await(auth.signInFromLink(linkAWithState(first))));
  EXPECT_TRUE(asked.isEmpty());
  // After the silent sign-in nothing is pending any more, so the second state is spent as well.
  EXPECT_FALSE(auth.signInPending());
  await(auth.signOut());
  // Signing out first leaves nobody signed in; the second link is now treated as foreign and leads
  // to exactly one question.
  EXPECT_TRUE(await(auth.signInFromLink(linkAWithState(second))));
  EXPECT_EQ(asked.size(), 1);
}

TEST_F(SignInRules, DeclinedLinkChangesNothing) {
  // b is signed in, so even a link with the service's own fresh state leads to a question, because
  // it would replace b.
  client.signInAs(CloudUser{QStringLiteral("b"), QStringLiteral("b@example.com")});
  answer(false);
  // A declined question answers false rather than throwing; the fake client adopts no session and
  // b stays signed in.
  EXPECT_FALSE(await(auth.signInFromLink(linkAWithState(auth.beginSignIn()))));
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(client.adopted, 0);
  EXPECT_EQ(auth.current().user->id, QStringLiteral("b"));
}

TEST_F(SignInRules, WithoutAnyoneToAskAForeignLinkIsRefused) {
  // A sign-in is pending, but kLinkA carries no state; with no confirm handler set, the service
  // throws CloudError instead of signing in.
  auth.beginSignIn();
  EXPECT_THROW(await(auth.signInFromLink(kLinkA)), CloudError);
  EXPECT_EQ(client.adopted, 0);
  EXPECT_FALSE(auth.current().user);
}

// classifySignInFailure turns an exception, together with the link that caused it, into a kind and
// an HTTP status; here the status is non-zero only in the server case.
TEST(SignInFailures, EachFailedLinkHasItsKind) {
  const QUrl tokens(QStringLiteral("quillmere://login-callback#expires_in=3600&refresh_token=r&token_type=bearer"));
  const QUrl codeOnly(QStringLiteral("quillmere://login-callback?code=abc"));
  struct Case {
    const char* name;
    std::exception_ptr error;
    QUrl link;
    SignInFailure expected;
  };
  // The two "No access_token detected." rows differ only in the link: with just a `code` query the
  // kind is codeLink, with a token fragment it is incomplete; std::invalid_argument with an empty
  // QUrl counts as pasted text.
  const Case cases[] = {
      {"expired email link",
       std::make_exception_ptr(
           CloudError(QStringLiteral("Email link is invalid or has expired"), QStringLiteral("otp_expired"))),
       tokens,
       {SignInFailureKind::expired, 0}},
      {"cancelled at the provider",
       std::make_exception_ptr(CloudError(QStringLiteral("denied"), QStringLiteral("access_denied"))),
       tokens,
       {SignInFailureKind::denied, 0}},
      {"a code link",
       std::make_exception_ptr(CloudError(QStringLiteral("No access_token detected."))),
       codeOnly,
       {SignInFailureKind::codeLink, 0}},
      {"cut short",
       std::make_exception_ptr(CloudError(QStringLiteral("No access_token detected."))),
       tokens,
       {SignInFailureKind::incomplete, 0}},
      {"a garbage token",
       std::make_exception_ptr(CloudError(QStringLiteral("invalid JWT"), QStringLiteral("bad_jwt"), 403)),
       tokens,
       {SignInFailureKind::rejected, 0}},
      {"no network",
       std::make_exception_ptr(CloudError(QStringLiteral("Network error: connection refused"))),
       tokens,
       {SignInFailureKind::offline, 0}},
      {"server trouble",
       std::make_exception_ptr(CloudError(QStringLiteral("oops"), {}, 502)),
       tokens,
       {SignInFailureKind::server, 502}},
      {"pasted text",
       std::make_exception_ptr(std::invalid_argument("Not a link.")),
       QUrl(),
       {SignInFailureKind::notALink, 0}},
      {"anything else", std::make_exception_ptr(std::runtime_error("?")), tokens, {SignInFailureKind::other, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(classifySignInFailure(c.error, c.link), c.expected);
  }
}

// The router hands sign-in links to the cloud and logs failures; without the cloud it drops them.
TEST(SignInCallback, RouterLogsTheClientsErrorOrDropsTheLink) {
  // Both registries use the same temporary data directory; the first lives in its own block, so it
  // is gone before the second is made.
  test::TempDataDir dir;
  {
    Registry registry(RegistryConfig{dir.path()});
    test::LogCapture log;
    // The registry here has no cloud service, so the router only logs that it dropped the link.
    await(_handleAppLink(QUrl(QStringLiteral("quillmere://login-callback?code=abc")), registry, nullptr));
    EXPECT_TRUE(log.contains(QStringLiteral("OAuth callback dropped: Supabase not configured.")));
  }
  test::FakeCloudClient* fake = nullptr;
  // The factory hands back a fake client and keeps a raw pointer to it, so the test can still read
  // its adopted count after ownership moves into the service.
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
  // The registry's auth service is attached to the service's client by hand before beginSignIn, so
  // the state comes from the same service that will read the link.
  registry.authServiceProvider().attach(cloud.client());
  const QString state = registry.authServiceProvider().beginSignIn();
  test::LogCapture log;
  await(_handleAppLink(QUrl(QStringLiteral("quillmere://login-callback?code=abc")), registry, nullptr));
  // The router returns before the failure is logged, so the test polls until the first log line
  // appears.
  ASSERT_TRUE(test::waitUntil([&] { return !log.lines().isEmpty(); }));
  EXPECT_EQ(log.lines().first(), QStringLiteral("OAuth callback error: No access_token detected.\n"));
  // A link with the issued state and the tokens signs in without a question, and the fake client
  // adopts exactly one session.
  await(_handleAppLink(linkAWithState(state), registry, nullptr));
  ASSERT_TRUE(test::waitUntil([&] { return registry.authServiceProvider().current().user.has_value(); }));
  EXPECT_EQ(fake->adopted, 1);
}

TEST(SupabaseInit, RefusesPlainHttpToAnotherMachine) {
  int made = 0;
  // A plain http URL to a host that is not the local machine.
  SupabaseService cloud(CloudConfig{QStringLiteral("http://p.example.co"), QStringLiteral("key")},
                        [&made](const CloudClientOptions&) {
                          ++made;
                          return std::make_unique<test::FakeCloudClient>();
                        });
  test::LogCapture log;
  await(cloud.init());
  EXPECT_FALSE(cloud.initialized());
  // init refuses before the factory runs, so no client is ever made and a single log line gives
  // the reason.
  EXPECT_EQ(made, 0);
  ASSERT_EQ(log.lines().size(), 1);
  EXPECT_TRUE(
      log.lines().first().startsWith(QStringLiteral("Supabase skipped: SUPABASE_URL must be an https address")));
}

}  // namespace
}  // namespace qm
