// The pure parts of the cloud protocol: callback links, REST addresses, Phoenix messages, the stored
// session and the rule for project addresses.

#include "data/sync/client/session.h"
#include "data/sync/client/wire.h"
#include "data/sync/cloud_config.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace qm {
namespace {

// Returns the message of the CloudError that parseLink throws, or "(accepted)" if it returns, so
// table rows compare plain strings; any other exception escapes and fails the test.
QString messageOf(const QString& link) {
  try {
    (void)wire::parseLink(QUrl(link));
  } catch (const CloudError& e) {
    return e.message();
  }
  return QStringLiteral("(accepted)");
}

// Parameters are checked in a fixed order (access_token, expires_in, refresh_token, token_type),
// and the first bad one names the error. The last row lacks both refresh_token and token_type but
// reports refresh_token. An empty access_token and a non-numeric expires_in count as missing.
TEST(CallbackLink, FirstMissingOrEmptyParameterNamesItself) {
  // The complete fragment is used once at the end to show that the same link is accepted when
  // every parameter is present.
  const QString full = QStringLiteral("access_token=a.b.c&expires_in=3600&refresh_token=r1&token_type=bearer");
  struct Case {
    const char* fragment;
    const char* message;
  };
  const Case cases[] = {
      {"", "No access_token detected."},
      {"expires_in=3600&refresh_token=r&token_type=bearer", "No access_token detected."},
      {"access_token=&expires_in=3600&refresh_token=r&token_type=bearer", "No access_token detected."},
      {"access_token=a&refresh_token=r&token_type=bearer", "No expires_in detected."},
      {"access_token=a&expires_in=soon&refresh_token=r&token_type=bearer", "No expires_in detected."},
      {"access_token=a&expires_in=3600&token_type=bearer", "No refresh_token detected."},
      {"access_token=a&expires_in=3600&refresh_token=r", "No token_type detected."},
      {"access_token=a&expires_in=3600", "No refresh_token detected."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(messageOf(QStringLiteral("quillmere://login-callback#") + QLatin1String(c.fragment)),
              QLatin1String(c.message))
        << c.fragment;
  }
  EXPECT_EQ(messageOf(QStringLiteral("quillmere://login-callback#") + full), QStringLiteral("(accepted)"));
}

TEST(CallbackLink, CodeOnlyLinkHasNoAccessToken) {
  // A link with only a query-string code has none of the token fields, so it fails on the first
  // required one.
  EXPECT_EQ(messageOf(QStringLiteral("quillmere://login-callback?code=abc123")), QStringLiteral("No access_token detected."));
}

// An error link must throw even though it has no tokens. The message is error_description
// form-decoded ('+' to space), the code comes from error_code rather than error, and the empty
// trailing parameter does no harm.
TEST(CallbackLink, ErrorDescriptionPassesThroughDecodedWithItsCode) {
  try {
    (void)wire::parseLink(QUrl(QStringLiteral(
        "quillmere://login-callback#error=access_denied&error_code=otp_expired&error_description=Email+link+is+invalid+or+has+expired&sb=")));
    // Reaching this line means parseLink returned normally for an error link.
    FAIL() << "accepted an error link";
  } catch (const CloudError& e) {
    EXPECT_EQ(e.message(), QStringLiteral("Email link is invalid or has expired"));
    EXPECT_EQ(e.code(), QStringLiteral("otp_expired"));
  }
}

// Fragment values are form-decoded: %2B becomes '+' and '+' becomes a space. An empty
// provider_token reads as empty, and type passes through unchanged.
TEST(CallbackLink, ValuesAreFormDecodedAndOptionalOnesRead) {
  const wire::LinkTokens t = wire::parseLink(QUrl(QStringLiteral(
      "quillmere://login-callback#access_token=x%2By.z&expires_in=3600&provider_token=&refresh_token=r+1"
      "&token_type=bearer&type=recovery")));
  EXPECT_EQ(t.accessToken, QStringLiteral("x+y.z"));
  EXPECT_EQ(t.refreshToken, QStringLiteral("r 1"));
  EXPECT_EQ(t.expiresIn, 3600);
  EXPECT_EQ(t.type, QStringLiteral("recovery"));
  EXPECT_TRUE(t.providerToken.isEmpty());
}

// Filter values are percent-encoded (space %20, & %26, = %3D, : %3A, + %2B), so a value cannot add
// its own query parameter and a '+' is not read as a space. Columns "id, updated_at" become
// "id%2Cupdated_at" with the space dropped. The limit comes last.
TEST(RestAddress, ValuesArePercentEncodedSoPlusSurvives) {
  CloudSelect q;
  q.table = QStringLiteral("tasks");
  q.columns = QStringLiteral("id, updated_at");
  q.filters = {{QStringLiteral("user_id"), QStringLiteral("eq"), QStringLiteral("u 1&x=y")},
               {QStringLiteral("updated_at"), QStringLiteral("gt"), QStringLiteral("2026-01-02T03:04:05.123+00:00")}};
  q.orderDescNullsLast = QStringLiteral("updated_at");
  // The trailing slash on the base does not produce a doubled slash before rest/v1.
  const QUrl url = wire::selectUrl(QStringLiteral("https://p.example.co/"), q, 100);
  EXPECT_EQ(QString::fromLatin1(url.toEncoded()),
            QStringLiteral("https://p.example.co/rest/v1/tasks?select=id%2Cupdated_at&user_id=eq.u%201%26x%3Dy"
                           "&updated_at=gt.2026-01-02T03%3A04%3A05.123%2B00%3A00&order=updated_at.desc.nullslast&limit=100"));
}

// With no columns set, select falls back to '*', sent as %2A. When both orders are set the
// ascending one comes first, joined by a comma. A default-constructed limit leaves out the limit
// parameter.
TEST(RestAddress, AscendingOrderForPagedPulls) {
  CloudSelect q;
  q.table = QStringLiteral("tasks");
  q.filters = {{QStringLiteral("change_seq"), QStringLiteral("gt"), QStringLiteral("41")}};
  q.orderAsc = QStringLiteral("change_seq");
  EXPECT_EQ(wire::selectUrl(QStringLiteral("http://127.0.0.1:5"), q, 7).toEncoded().toStdString(),
            std::string("http://127.0.0.1:5/rest/v1/tasks?select=%2A&change_seq=gt.41&order=change_seq.asc&limit=7"));
  q.orderDescNullsLast = QStringLiteral("updated_at");
  EXPECT_EQ(wire::selectUrl(QStringLiteral("http://127.0.0.1:5"), q, {}).toEncoded().toStdString(),
            std::string("http://127.0.0.1:5/rest/v1/tasks?select=%2A&change_seq=gt.41"
                           "&order=change_seq.asc,updated_at.desc.nullslast"));
  // Order columns are name-checked like tables, so a ';' in one makes selectUrl throw.
  q.orderAsc = QStringLiteral("seq;drop");
  EXPECT_THROW(wire::selectUrl(QStringLiteral("http://127.0.0.1:5"), q, {}), CloudError);
}

// Only plain identifiers are allowed. A query, a semicolon, an empty name, a leading digit, a
// space or a path step is refused by selectUrl as a table, by rpcUrl as a function, and by
// upsertUrl as one item of a comma-separated conflict target.
TEST(RestAddress, OutsideNamesAreRefused) {
  const QString bad[] = {QStringLiteral("tasks?select=*"), QStringLiteral("tasks;drop"), QStringLiteral(""),
                         QStringLiteral("1tasks"), QStringLiteral("ta sks"), QStringLiteral("../auth")};
  for (const QString& name : bad) {
    CloudSelect q;
    q.table = name;
    EXPECT_THROW(wire::selectUrl(QStringLiteral("https://p.example.co"), q, {}), CloudError) << name.toStdString();
    EXPECT_THROW(wire::rpcUrl(QStringLiteral("https://p.example.co"), name), CloudError) << name.toStdString();
    EXPECT_THROW(wire::upsertUrl(QStringLiteral("https://p.example.co"), QStringLiteral("tasks"), name + QStringLiteral(",x")),
                 CloudError)
        << name.toStdString();
  }
  // Filter operators must come from an allowed set ('like' is refused), and filter columns are
  // name-checked too.
  CloudSelect q;
  q.table = QStringLiteral("tasks");
  q.filters = {{QStringLiteral("id"), QStringLiteral("like"), QStringLiteral("x")}};
  EXPECT_THROW(wire::selectUrl(QStringLiteral("https://p.example.co"), q, {}), CloudError);
  q.filters = {{QStringLiteral("id);--"), QStringLiteral("eq"), QStringLiteral("x")}};
  EXPECT_THROW(wire::selectUrl(QStringLiteral("https://p.example.co"), q, {}), CloudError);
}

// The upsert address asks for all columns back and names the conflict column in on_conflict.
TEST(RestAddress, UpsertNamesItsConflictTarget) {
  EXPECT_EQ(QString::fromLatin1(
                wire::upsertUrl(QStringLiteral("http://127.0.0.1:5"), QStringLiteral("user_profiles"), QStringLiteral("user_id"))
                    .toEncoded()),
            QStringLiteral("http://127.0.0.1:5/rest/v1/user_profiles?select=*&on_conflict=user_id"));
}

// ref and join_ref both carry the given ref. The payload holds the token and one postgres_changes
// entry per table, in the given order, each for every event ('*') in the public schema.
TEST(Phoenix, JoinCarriesOneBindingPerTableAndTheToken) {
  const QJsonObject join =
      QJsonDocument::fromJson(wire::joinMessage(QStringLiteral("realtime:sync:u1"), QStringLiteral("3"),
                                                {QStringLiteral("tasks"), QStringLiteral("pomodoro_sessions")},
                                                QStringLiteral("tok")))
          .object();
  EXPECT_EQ(join.value(QStringLiteral("event")).toString(), QStringLiteral("phx_join"));
  EXPECT_EQ(join.value(QStringLiteral("ref")).toString(), QStringLiteral("3"));
  EXPECT_EQ(join.value(QStringLiteral("join_ref")).toString(), QStringLiteral("3"));
  const QJsonObject payload = join.value(QStringLiteral("payload")).toObject();
  EXPECT_EQ(payload.value(QStringLiteral("access_token")).toString(), QStringLiteral("tok"));
  const QJsonArray changes =
      payload.value(QStringLiteral("config")).toObject().value(QStringLiteral("postgres_changes")).toArray();
  ASSERT_EQ(changes.size(), 2);
  EXPECT_EQ(changes[1].toObject(), (QJsonObject{{QStringLiteral("event"), QStringLiteral("*")},
                                                {QStringLiteral("schema"), QStringLiteral("public")},
                                                {QStringLiteral("table"), QStringLiteral("pomodoro_sessions")}}));
}

// The token update carries the channel's join_ref apart from its own ref. The heartbeat goes to
// the phoenix topic. parsePhoenix yields an empty result for text that is not JSON and for JSON
// that is not an object.
TEST(Phoenix, TokenUpdateAndHeartbeatShapes) {
  const QJsonObject update = QJsonDocument::fromJson(wire::accessTokenMessage(QStringLiteral("realtime:sync:u1"),
                                                                              QStringLiteral("9"), QStringLiteral("1"),
                                                                              QStringLiteral("new")))
                                 .object();
  EXPECT_EQ(update.value(QStringLiteral("event")).toString(), QStringLiteral("access_token"));
  EXPECT_EQ(update.value(QStringLiteral("join_ref")).toString(), QStringLiteral("1"));
  EXPECT_EQ(update.value(QStringLiteral("payload")).toObject().value(QStringLiteral("access_token")).toString(),
            QStringLiteral("new"));
  const QJsonObject beat = QJsonDocument::fromJson(wire::heartbeatMessage(QStringLiteral("7"))).object();
  EXPECT_EQ(beat.value(QStringLiteral("topic")).toString(), QStringLiteral("phoenix"));
  EXPECT_EQ(beat.value(QStringLiteral("event")).toString(), QStringLiteral("heartbeat"));
  EXPECT_FALSE(wire::parsePhoenix("not json"));
  EXPECT_FALSE(wire::parsePhoenix("[1,2]"));
}

// https maps to wss and http to ws. The key is percent-encoded so '+' survives as %2B, and
// vsn=1.0.0 follows it.
TEST(Phoenix, SocketAddressFollowsTheProjectScheme) {
  EXPECT_EQ(wire::realtimeUrl(QStringLiteral("https://p.example.co"), QStringLiteral("k+1")).toString(QUrl::FullyEncoded),
            QStringLiteral("wss://p.example.co/realtime/v1/websocket?apikey=k%2B1&vsn=1.0.0"));
  EXPECT_EQ(wire::realtimeUrl(QStringLiteral("http://127.0.0.1:8000"), QStringLiteral("k")).scheme(), QStringLiteral("ws"));
}

// Decoding refuses an empty object and text that is not JSON.
TEST(StoredSession, RoundTripsAndRefusesIncompleteValues) {
  cloud::Session s;
  s.accessToken = QStringLiteral("at");
  s.refreshToken = QStringLiteral("rt");
  s.expiresAt = 1767225600;
  s.user = CloudUser{QStringLiteral("u1"), QStringLiteral("a@example.com")};
  const auto back = cloud::decodeSession(cloud::encodeSession(s));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->refreshToken, QStringLiteral("rt"));
  EXPECT_EQ(back->user, s.user);
  EXPECT_FALSE(cloud::decodeSession("{}"));
  EXPECT_FALSE(cloud::decodeSession("garbage"));
  // Clearing only the user id makes an otherwise complete session fail to decode.
  s.user.id.clear();
  EXPECT_FALSE(cloud::decodeSession(cloud::encodeSession(s)));
}

// Each occurrence of the session's two tokens and of the given key becomes "[hidden]"; the
// surrounding text is kept as is.
TEST(StoredSession, RedactHidesEverySecret) {
  cloud::Session s;
  s.accessToken = QStringLiteral("eyJhbGciOi.access.part");
  s.refreshToken = QStringLiteral("refresh-0123456789");
  const QString text = cloud::redact(
      QStringLiteral("bad eyJhbGciOi.access.part and refresh-0123456789 with key sb_publishable_xyz"), &s,
      QStringLiteral("sb_publishable_xyz"));
  EXPECT_EQ(text, QStringLiteral("bad [hidden] and [hidden] with key [hidden]"));
}

TEST(ProjectAddress, HttpsOrLoopbackOnly) {
  struct Case {
    const char* url;
    bool ok;
  };
  const Case cases[] = {
      {"https://abcd.supabase.co", true},   {"http://127.0.0.1:54321", true}, {"http://127.5.6.7", true},
      {"http://localhost:8000", true},      {"http://[::1]:9000", true},      {"http://abcd.supabase.co", false},
      {"http://128.0.0.1", false},          {"http://127.0.0.300", false},    {"http://127.0.0.1.evil.com", false},
      {"ftp://127.0.0.1", false},           {"https://", false},              {"not a url", false},
      {"http://localhost.evil.com", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isAcceptableProjectUrl(QUrl(QLatin1String(c.url))), c.ok) << c.url;
}

}  // namespace
}  // namespace qm
