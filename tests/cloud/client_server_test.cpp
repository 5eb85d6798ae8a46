// The cloud client against the local Supabase test server (PostgreSQL 15 with the project's schema):
// sign-in from a callback link, restore, refresh (ahead of expiry, after expiry, after revocation),
// sign-out, row-level security, realtime and error codes, and no secret in any log line.

#include "data/sync/auth_service.h"
#include "data/sync/client/session.h"
#include "data/sync/client/storage.h"
#include "data/sync/client/supabase_client.h"
#include "data/sync/cloud_config.h"
#include "support/await.h"
#include "support/cloud_server_suite.h"
#include "support/cloud_test_server.h"
#include "support/env.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QUrlQuery>
#include <QUuid>

#include <gtest/gtest.h>

namespace qm {
namespace {

using test::await;

// Fixture over CloudServerSuite, which supplies the static server_ handle. SetUp sets the server's
// refresh reuse interval to 10, so a refresh token that was just rotated can still be presented
// within that window; one test later sets it to 0. The guard skips this when no server_ exists.
class CloudServerTest : public test::CloudServerSuite {
 protected:
  void SetUp() override {
    CloudServerSuite::SetUp();
    if (server_) server_->setRefreshReuseInterval(10);
  }

  // A 10-character slice of a fresh UUID keeps each email distinct across tests and reruns on the
  // same server, for example "restore-" plus ten hex digits plus "@example.com".
  static QString uniqueEmail(const char* who) {
    return QLatin1String(who) + QStringLiteral("-") + QUuid::createUuid().toString(QUuid::Id128).left(10) +
           QStringLiteral("@example.com");
  }

  // A user and the callback link the sign-in page would open for a fresh session of it.
  struct Account {
    QString id;
    QString email;
    // The server's minted session JSON; tests compare its refresh_token with the stored one after
    // rotation.
    QJsonObject session;
    QUrl link;
  };
  // Creates the user, mints a session that lasts expiresIn seconds, and wraps it in a magic-link
  // callback URL. Short lifetimes such as 1 or 60 let the refresh tests run without an hour's
  // wait.
  static Account account(const char* who, int expiresIn = 3600) {
    Account a;
    a.email = uniqueEmail(who);
    a.id = server_->createUser(a.email).value(QStringLiteral("id")).toString();
    a.session = server_->mintSession(a.email, expiresIn);
    a.link = test::CloudTestServer::callbackLink(a.session, QStringLiteral("magiclink"));
    return a;
  }

  // Each client gets its own in-memory storage unless one is passed in, so two clients share a
  // session only when a test hands them the same storage. Every client made here appends its auth
  // events to the fixture's single events list.
  std::unique_ptr<cloud::SupabaseClient> client(std::shared_ptr<SessionStorage> storage = nullptr,
                                                bool autoRefresh = true) {
    CloudClientOptions o;
    o.url = server_->url();
    o.anonKey = server_->anonKey();
    o.log = [](const QString& line) { log::debug(line); };
    o.storage = storage ? storage : std::make_shared<cloud::MemoryStorage>();
    o.autoRefresh = autoRefresh;
    auto c = std::make_unique<cloud::SupabaseClient>(o);
    c->setAuthListener([this](AuthEvent e, const std::optional<CloudUser>&) { events.append(e); });
    return c;
  }

  // The updated_at offset is written with a '+', which has to survive the trip through a query
  // string when it is used in a filter.
  static QJsonObject task(const QString& id, const QString& title) {
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("updated_at"), QStringLiteral("2026-03-07T09:00:00.5+08:00")}};
  }

  static CloudSelect tasksWhere(const QString& column, const QString& op, const QString& value) {
    CloudSelect q;
    q.table = QStringLiteral("tasks");
    q.filters = {{column, op, value}};
    return q;
  }

  // An empty read and an undecodable value both give nullopt, so false means this device holds no
  // usable session.
  static std::optional<cloud::Session> stored(SessionStorage& storage) {
    const auto bytes = await(storage.read());
    return bytes ? cloud::decodeSession(*bytes) : std::nullopt;
  }

  QList<AuthEvent> events;
};


TEST_F(CloudServerTest, SignInFromLinkThenRestoreOnTheNextStart) {
  const Account a = account("restore");
  auto storage = std::make_shared<cloud::MemoryStorage>();
  {
    // The inner block destroys the first client before the second is made, standing in for an app
    // restart on the same storage.
    auto first = client(storage);
    const CloudUser user = await(first->sessionFromLink(a.link));
    EXPECT_EQ(user.id, a.id);
    EXPECT_EQ(user.email, a.email);
    EXPECT_EQ(events, QList<AuthEvent>{AuthEvent::signedIn});
    ASSERT_TRUE(stored(*storage));
  }
  // The next start: a new client on the same storage is signed in before any request.
  auto second = client(storage);
  await(second->restoreSession());
  ASSERT_TRUE(second->currentUser());
  EXPECT_EQ(second->currentUser()->id, a.id);
  // The row sent has no user_id, yet the returned row carries a.id, so the server took it from the
  // restored token.
  const QJsonObject row = await(second->upsert(QStringLiteral("tasks"), task(QStringLiteral("t-restore"), QStringLiteral("Soup")), {}));
  EXPECT_EQ(row.value(QStringLiteral("user_id")).toString(), a.id);
}

// The state made by Log in rides in redirect_to through the emailed link and comes back on the
// callback, so the link is taken without a question; no confirmation handler is installed, so a
// question would fail the sign-in.
TEST_F(CloudServerTest, AnEmailedLinkBringsBackTheStateOfTheLogInThatAskedForIt) {
  const QString email = uniqueEmail("state");
  server_->createUser(email);
  auto c = client();
  AuthService auth;
  auth.attach(c.get());
  // beginSignIn produces the state that signInFromLink later checks the callback against.
  const QString state = auth.beginSignIn();
  // The whole callback URL is percent-encoded so its own "?state=" stays part of the single
  // redirect_to value.
  const QByteArray redirect = QUrl::toPercentEncoding(QStringLiteral("quillmere://login-callback?state=") + state);
  const auto sent =
      server_->request("POST", QStringLiteral("/auth/v1/otp?redirect_to=") + QString::fromLatin1(redirect),
                       QJsonDocument(QJsonObject{{"email", email}}).toJson());
  ASSERT_EQ(sent.status, 200) << sent.body.toStdString();
  // The test server's mail endpoint, called with the service key, returns the link that would have
  // been emailed to this address.
  const auto mail = server_->request(
      "GET", QStringLiteral("/__test/mail?email=") + QString::fromLatin1(QUrl::toPercentEncoding(email)), {},
      {{"apikey", server_->serviceKey().toUtf8()}});
  const QUrl emailed(mail.object().value(QStringLiteral("link")).toString());
  ASSERT_TRUE(emailed.isValid()) << mail.body.toStdString();
  // Requesting the emailed link's path and query verifies it. The 303 answer's Location is the
  // callback carrying tokens and the original state.
  const auto verified = server_->request("GET", emailed.path() + QLatin1Char('?') + emailed.query(QUrl::FullyEncoded));
  ASSERT_EQ(verified.status, 303);
  const QUrl callback(QString::fromUtf8(verified.location));
  EXPECT_EQ(QUrlQuery(callback).queryItemValue(QStringLiteral("state")), state);
  EXPECT_TRUE(await(auth.signInFromLink(callback)));
  ASSERT_TRUE(auth.current().user);
  EXPECT_EQ(auth.current().user->email, email);
}

TEST_F(CloudServerTest, RecoveryLinkAnnouncesPasswordRecovery) {
  Account a = account("recovery");
  QUrl link = a.link;
  // Only the link type in the fragment changes. The tokens stay valid, so the event emitted is the
  // only difference.
  link.setFragment(link.fragment().replace(QStringLiteral("type=magiclink"), QStringLiteral("type=recovery")));
  auto c = client();
  await(c->sessionFromLink(link));
  EXPECT_EQ(events, QList<AuthEvent>{AuthEvent::passwordRecovery});
}

TEST_F(CloudServerTest, BadLinksFailWithTheirMessageAndKeepTheSession) {
  const Account a = account("badlinks");
  auto storage = std::make_shared<cloud::MemoryStorage>();
  auto c = client(storage);
  await(c->sessionFromLink(a.link));
  struct Case {
    QString fragment;
    QString message;
  };
  // Each fragment lacks one of the four required fields or carries an error, and each must fail
  // with exactly its message. ADD_FAILURE fires if any link is accepted.
  const Case cases[] = {
      {QStringLiteral("expires_in=3600&refresh_token=r&token_type=bearer"), QStringLiteral("No access_token detected.")},
      {QStringLiteral("access_token=a&refresh_token=r&token_type=bearer"), QStringLiteral("No expires_in detected.")},
      {QStringLiteral("access_token=a&expires_in=3600&token_type=bearer"), QStringLiteral("No refresh_token detected.")},
      {QStringLiteral("access_token=a&expires_in=3600&refresh_token=r"), QStringLiteral("No token_type detected.")},
      {QStringLiteral("error=access_denied&error_code=otp_expired&error_description=Email+link+is+invalid+or+has+expired"),
       QStringLiteral("Email link is invalid or has expired")},
  };
  for (const Case& k : cases) {
    QUrl link(QStringLiteral("quillmere://login-callback"));
    link.setFragment(k.fragment);
    try {
      await(c->sessionFromLink(link));
      ADD_FAILURE() << "accepted " << k.fragment.toStdString();
    } catch (const CloudError& e) {
      EXPECT_EQ(e.message(), k.message);
    }
  }
  // A token the server does not accept: its error, and still the same user signed in.
  QUrl forged(QStringLiteral("quillmere://login-callback"));
  // The fragment is well formed, but the server rejects the token, so the error code comes from
  // the server. The earlier session must survive both in memory and in storage.
  forged.setFragment(QStringLiteral("access_token=eyJ.forged.sig&expires_in=3600&refresh_token=r&token_type=bearer"));
  try {
    await(c->sessionFromLink(forged));
    ADD_FAILURE() << "accepted a forged token";
  } catch (const CloudError& e) {
    EXPECT_EQ(e.code(), QStringLiteral("bad_jwt"));
  }
  ASSERT_TRUE(c->currentUser());
  EXPECT_EQ(c->currentUser()->id, a.id);
  EXPECT_EQ(stored(*storage)->user.id, a.id);
}

TEST_F(CloudServerTest, RefreshesAheadOfExpiryAndPersistsTheRotatedToken) {
  // Shorter than the refresh lead: renewed at once.
  const Account a = account("ahead", 60);
  auto storage = std::make_shared<cloud::MemoryStorage>();
  auto c = client(storage);
  await(c->sessionFromLink(a.link));
  // With autoRefresh on, the client renews on its own; waitUntil polls for up to 10000 ms for
  // tokenRefreshed.
  ASSERT_TRUE(test::waitUntil([&] { return events.contains(AuthEvent::tokenRefreshed); }, 10000));
  const auto after = stored(*storage);
  ASSERT_TRUE(after);
  const QString original = a.session.value(QStringLiteral("refresh_token")).toString();
  // Renewal rotated the refresh token and wrote the new one to storage.
  EXPECT_NE(after->refreshToken, original);
  // Strict single use from now on: only the stored (rotated) token can renew the session.
  server_->setRefreshReuseInterval(0);
  // Destroying the client leaves only the stored token in play. The new client has autoRefresh
  // off, so the explicit refreshSession is the only renewal and must work with the rotated token
  // under strict single use.
  c.reset();
  auto next = client(storage, false);
  await(next->restoreSession());
  await(next->refreshSession());
  EXPECT_TRUE(next->currentUser());
}

TEST_F(CloudServerTest, ExpiredAccessTokenIsRenewedOnceAndTheRequestRetried) {
  // A one-second session with autoRefresh off: nothing renews it before the upsert.
  const Account a = account("expired", 1);
  auto c = client(nullptr, false);
  await(c->sessionFromLink(a.link));
  // Waiting until two seconds past now guarantees the one-second token has lapsed: minted at t,
  // expired at t+1, and the wait ends after t+2.
  const qint64 expiry = QDateTime::currentSecsSinceEpoch() + 2;
  ASSERT_TRUE(test::waitUntil([&] { return QDateTime::currentSecsSinceEpoch() > expiry; }, 5000));
  // The request starts with an expired access token. A returned row owned by a.id, together with
  // tokenRefreshed, shows the client renewed and retried.
  const QJsonObject row = await(c->upsert(QStringLiteral("tasks"), task(QStringLiteral("t-exp"), QStringLiteral("Late")), {}));
  EXPECT_EQ(row.value(QStringLiteral("user_id")).toString(), a.id);
  EXPECT_TRUE(events.contains(AuthEvent::tokenRefreshed));
  EXPECT_TRUE(c->currentUser());
}

TEST_F(CloudServerTest, RevokedSessionSignsOutWithAPlainReason) {
  const Account a = account("revoked", 1);
  auto storage = std::make_shared<cloud::MemoryStorage>();
  auto c = client(storage, false);
  await(c->sessionFromLink(a.link));
  // After revocation the refresh token is refused. Once the access token lapses, the next request
  // needs a renewal that fails.
  server_->revokeUser(a.id);
  const qint64 expiry = QDateTime::currentSecsSinceEpoch() + 2;
  ASSERT_TRUE(test::waitUntil([&] { return QDateTime::currentSecsSinceEpoch() > expiry; }, 5000));
  // Capture starts only now, so the first captured line belongs to the failed renewal.
  test::LogCapture log;
  EXPECT_THROW(await(c->select(tasksWhere(QStringLiteral("user_id"), QStringLiteral("eq"), a.id))), CloudError);
  EXPECT_FALSE(c->currentUser());
  EXPECT_FALSE(stored(*storage));
  EXPECT_EQ(events.last(), AuthEvent::signedOut);
  ASSERT_FALSE(log.lines().isEmpty());
  EXPECT_TRUE(log.lines().first().startsWith(QStringLiteral("Signed out: the server would not renew the session (")));
}

TEST_F(CloudServerTest, SignOutEndsOnlyThisDevicesSession) {
  const Account a = account("local");
  // A second session for the same user stands in for another device.
  const QJsonObject other = server_->mintSession(a.email);
  auto storage = std::make_shared<cloud::MemoryStorage>();
  auto c = client(storage);
  await(c->sessionFromLink(a.link));
  await(c->signOut());
  EXPECT_FALSE(c->currentUser());
  EXPECT_FALSE(await(storage->read()));
  EXPECT_EQ(events.last(), AuthEvent::signedOut);
  // The other device keeps its session: its refresh token still works.
  auto elsewhere = client();
  await(elsewhere->sessionFromLink(test::CloudTestServer::callbackLink(other, QStringLiteral("magiclink"))));
  await(elsewhere->refreshSession());
  EXPECT_TRUE(elsewhere->currentUser());
  // This device's refresh token is dead on the server.
  const auto reply = server_->request(
      "POST", QStringLiteral("/auth/v1/token?grant_type=refresh_token"),
      QJsonDocument(QJsonObject{{QStringLiteral("refresh_token"), a.session.value(QStringLiteral("refresh_token"))}}).toJson(),
      {{"Content-Type", "application/json"}});
  EXPECT_EQ(reply.status, 400);
}

TEST_F(CloudServerTest, RowLevelSecurityKeepsUsersApart) {
  const Account a = account("owner");
  const Account b = account("intruder");
  auto ca = client();
  auto cb = client();
  await(ca->sessionFromLink(a.link));
  await(cb->sessionFromLink(b.link));
  await(ca->upsert(QStringLiteral("tasks"), task(QStringLiteral("t-a"), QStringLiteral("Mine")), {}));

  // Row-level security hides a's row from b. The select succeeds with no rows rather than failing.
  EXPECT_TRUE(await(cb->select(tasksWhere(QStringLiteral("id"), QStringLiteral("eq"), QStringLiteral("t-a")))).isEmpty());
  try {
    await(cb->upsert(QStringLiteral("tasks"), task(QStringLiteral("t-a"), QStringLiteral("Stolen")), {}));
    ADD_FAILURE() << "overwrote another user's row";
  } catch (const CloudError& e) {
    // 42501 is PostgreSQL's insufficient_privilege code, returned when the policy rejects b's
    // write to a's row.
    EXPECT_EQ(e.code(), QStringLiteral("42501"));
  }
  const auto mine = await(ca->selectOne(tasksWhere(QStringLiteral("id"), QStringLiteral("eq"), QStringLiteral("t-a"))));
  ASSERT_TRUE(mine);
  EXPECT_EQ(mine->value(QStringLiteral("title")).toString(), QStringLiteral("Mine"));
}

TEST_F(CloudServerTest, SelectsWithPlusInTimestampsOrderAndLimit) {
  const Account a = account("select");
  auto c = client();
  await(c->sessionFromLink(a.link));
  for (int i = 1; i <= 3; ++i) {
    QJsonObject row = task(QStringLiteral("t-%1").arg(i), QStringLiteral("Task %1").arg(i));
    // The day digit follows i, so t-3 is newest and t-1 has exactly the timestamp used as the
    // filter bound below.
    row.insert(QStringLiteral("updated_at"), QStringLiteral("2026-03-0%1T09:00:00+08:00").arg(i));
    await(c->upsert(QStringLiteral("tasks"), row, {}));
  }
  // gt excludes t-1, whose timestamp equals the bound, which leaves t-2 and t-3. Descending order
  // then puts t-3 first.
  CloudSelect q = tasksWhere(QStringLiteral("updated_at"), QStringLiteral("gt"), QStringLiteral("2026-03-01T09:00:00+08:00"));
  q.columns = QStringLiteral("id,updated_at");
  q.filters.append({QStringLiteral("user_id"), QStringLiteral("eq"), a.id});
  q.orderDescNullsLast = QStringLiteral("updated_at");
  const QJsonArray rows = await(c->select(q));
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].toObject().value(QStringLiteral("id")).toString(), QStringLiteral("t-3"));
  q.limit = 1;
  EXPECT_EQ(await(c->select(q)).size(), 1);
  // With the limit removed, two rows match, so selectOne must fail with PostgREST's PGRST116
  // instead of picking one.
  q.limit.reset();
  try {
    (void)await(c->selectOne(q));
    ADD_FAILURE() << "two rows as one";
  } catch (const CloudError& e) {
    EXPECT_EQ(e.code(), QStringLiteral("PGRST116"));
  }
  // The rpc answer is an array; here it is one row whose user_id is the caller's.
  const QJsonArray me = await(c->rpc(QStringLiteral("test_whoami"), QJsonObject{}));
  ASSERT_EQ(me.size(), 1);
  EXPECT_EQ(me[0].toObject().value(QStringLiteral("user_id")).toString(), a.id);
}

TEST_F(CloudServerTest, UpsertReturnsTheStoredRowAndUniqueViolationsCarryTheirCode) {
  const Account a = account("nick-a");
  const Account b = account("nick-b");
  auto ca = client();
  auto cb = client();
  await(ca->sessionFromLink(a.link));
  await(cb->sessionFromLink(b.link));
  // The body carries only nickname, so user_id and updated_at in the returned row were supplied by
  // the server.
  const QJsonObject profile = await(ca->upsert(QStringLiteral("user_profiles"),
                                               QJsonObject{{QStringLiteral("nickname"), QStringLiteral("Ann")}},
                                               QStringLiteral("user_id")));
  EXPECT_EQ(profile.value(QStringLiteral("user_id")).toString(), a.id);  // filled in by the server
  EXPECT_FALSE(profile.value(QStringLiteral("updated_at")).toString().isEmpty());
  try {
    // b asks for "ann" after a stored "Ann". The rejection shows the uniqueness check ignores
    // case: 23505 is PostgreSQL's unique_violation, sent over HTTP as 409.
    await(cb->upsert(QStringLiteral("user_profiles"), QJsonObject{{QStringLiteral("nickname"), QStringLiteral("ann")}},
                     QStringLiteral("user_id")));
    ADD_FAILURE() << "a taken nickname was stored";
  } catch (const CloudError& e) {
    EXPECT_EQ(e.code(), QStringLiteral("23505"));
    EXPECT_EQ(e.status(), 409);
  }
}

TEST_F(CloudServerTest, RealtimeDeliversOwnInsert) {
  const Account a = account("realtime");
  auto c = client();
  await(c->sessionFromLink(a.link));
  QList<std::tuple<QString, QString, std::optional<QJsonObject>>> changes;
  // The channel is named after the user and watches two tables. The callback gets the table, the
  // change type and the record when one is sent.
  c->subscribe(QStringLiteral("sync:") + a.id, {QStringLiteral("tasks"), QStringLiteral("pomodoro_sessions")},
               [&changes](const QString& table, const QString& type, const std::optional<QJsonObject>& record) {
                 changes.append({table, type, record});
               });
  // The upsert waits for the join so its insert happens while the channel is listening.
  ASSERT_TRUE(test::waitUntil([&] { return c->realtimeJoined(); }, 10000));
  await(c->upsert(QStringLiteral("tasks"), task(QStringLiteral("t-live"), QStringLiteral("Live")), {}));
  ASSERT_TRUE(test::waitUntil([&] { return !changes.isEmpty(); }, 10000));
  const auto& [table, type, record] = changes.first();
  EXPECT_EQ(table, QStringLiteral("tasks"));
  EXPECT_EQ(type, QStringLiteral("INSERT"));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->value(QStringLiteral("id")).toString(), QStringLiteral("t-live"));
  // A refresh hands the channel the new token and changes keep flowing.
  await(c->refreshSession());
  await(c->upsert(QStringLiteral("tasks"), task(QStringLiteral("t-live2"), QStringLiteral("Live 2")), {}));
  ASSERT_TRUE(test::waitUntil([&] { return changes.size() >= 2; }, 10000));
  // Unsubscribing must leave the channel reported as not joined.
  c->unsubscribe();
  EXPECT_FALSE(c->realtimeJoined());
}

TEST_F(CloudServerTest, RealtimeJoinsAgainAfterTheServerDropsItAndChangesFlowAgain) {
  const Account a = account("rejoin");
  auto c = client();
  await(c->sessionFromLink(a.link));
  QStringList ids;
  c->subscribe(QStringLiteral("sync:") + a.id, {QStringLiteral("tasks")},
               [&ids](const QString&, const QString&, const std::optional<QJsonObject>& record) {
                 if (record) ids << record->value(QStringLiteral("id")).toString();
               });
  ASSERT_TRUE(test::waitUntil([&] { return c->realtimeJoined(); }, 10000));
  for (int drop = 1; drop <= 2; ++drop) {
    SCOPED_TRACE(drop);
    // dropRealtime returns how many realtime connections it cut; exactly one, this client's.
    ASSERT_EQ(server_->dropRealtime(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return !c->realtimeJoined(); }, 10000));
    // Back after the first step of the backoff (1 s; a join starts the steps over), same listener.
    ASSERT_TRUE(test::waitUntil([&] { return c->realtimeJoined(); }, 10000));
    const QString id = QStringLiteral("t-after-drop-%1").arg(drop);
    await(c->upsert(QStringLiteral("tasks"), task(id, QStringLiteral("After a drop")), {}));
    // The change arrives through the listener registered before the drops, so rejoining kept the
    // subscription.
    ASSERT_TRUE(test::waitUntil([&] { return ids.contains(id); }, 10000));
  }
  c->unsubscribe();
}

TEST_F(CloudServerTest, NoSecretReachesTheLog) {
  test::LogCapture log;
  const Account a = account("secrets");
  auto storage = std::make_shared<cloud::MemoryStorage>();
  // The factory builds the real client, and the shared storage lets the stored tokens be read back
  // for the secret list.
  SupabaseService service(CloudConfig{server_->url(), server_->anonKey(), {}},
                          [](const CloudClientOptions& o) { return std::make_unique<cloud::SupabaseClient>(o); },
                          storage);
  await(service.init());
  ASSERT_TRUE(service.initialized());
  AuthService auth;
  auth.attach(service.client());
  QUrl link = a.link;
  // The query carries the state from beginSignIn, as a real callback from this sign-in would.
  link.setQuery(QStringLiteral("state=") + auth.beginSignIn());
  EXPECT_TRUE(await(auth.signInFromLink(link)));
  await(service.prewarm());
  await(service.client()->refreshSession());
  QStringList secrets{server_->anonKey(), a.session.value(QStringLiteral("access_token")).toString(),
                      a.session.value(QStringLiteral("refresh_token")).toString()};
  const auto current = stored(*storage);
  ASSERT_TRUE(current);
  secrets << current->accessToken << current->refreshToken;
  // Failures carry server texts: none of them may echo a token either.
  QUrl forged = a.link;
  // Prefixing the access token with x makes the server reject it. The caught message is logged on
  // purpose, so any server text echoing the token is caught by the scan below.
  forged.setFragment(forged.fragment().replace(QStringLiteral("access_token="), QStringLiteral("access_token=x")));
  try {
    await(auth.signInFromLink(forged));
  } catch (const CloudError& e) {
    log::debug(e.message());
  }
  await(auth.signOut());
  EXPECT_FALSE(auth.current().user);
  const QStringList lines = log.lines();
  // Finding the prewarm line confirms the capture saw the service's logging, so an empty scan is
  // not a false pass.
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [](const QString& l) { return l.startsWith(QStringLiteral("Supabase prewarm completed in ")); }))
      << lines.join(QLatin1Char('\n')).toStdString();
  for (const QString& line : lines) {
    for (const QString& secret : secrets) {
      // Any 12 characters of a secret count: a cut-off token is still a leak.
      for (qsizetype i = 0; i + 12 <= secret.size(); i += 6) {
        ASSERT_FALSE(line.contains(secret.mid(i, 12))) << line.toStdString();
      }
    }
  }
}

}  // namespace
}  // namespace qm
