/*
 * Builds the wire forms the client sends: PostgREST URLs for select, upsert and rpc, and Phoenix
 * frames for the Realtime socket. It also reads tokens from the fragment of a sign-in link. Every
 * table, column and procedure name passes checkIdentifier before it goes into a URL or frame, and
 * values are percent-encoded. The assembled query strings can therefore be handed to QUrl in
 * strict mode unchanged. Malformed input throws CloudError.
 */
#include "data/sync/client/wire.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrlQuery>

namespace qm::wire {

namespace {

QString formDecode(QString text) {
  // '+' becomes a space before percent-decoding, as in form encoding: "a+b%2Bc" decodes to "a
  // b+c".
  text.replace(QLatin1Char('+'), QLatin1Char(' '));
  return QUrl::fromPercentEncoding(text.toUtf8());
}

QString trimmedBase(const QString& base) {
  QString b = base;
  while (b.endsWith(QLatin1Char('/'))) b.chop(1);
  return b;
}

QUrl withQuery(const QString& address, const QString& encodedQuery) {
  QUrl url(address);
  // The parts are encoded already; strict mode keeps "%2B" as it is.
  if (!encodedQuery.isEmpty()) url.setQuery(encodedQuery, QUrl::StrictMode);
  return url;
}

}  // namespace

QHash<QString, QString> fragmentParameters(const QUrl& link) {
  QHash<QString, QString> out;
  // The fragment is read fully encoded, so '&' and '=' inside values stay escaped until after the
  // split.
  const QString fragment = link.fragment(QUrl::FullyEncoded);
  for (const QString& pair : fragment.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
    const qsizetype eq = pair.indexOf(QLatin1Char('='));
    // A pair without '=' becomes a key with an empty value.
    const QString key = formDecode(eq < 0 ? pair : pair.left(eq));
    const QString value = eq < 0 ? QString() : formDecode(pair.mid(eq + 1));
    // For a repeated key, the first occurrence wins.
    if (!out.contains(key)) out.insert(key, value);
  }
  return out;
}

LinkTokens parseLink(const QUrl& link) {
  const QHash<QString, QString> p = fragmentParameters(link);
  // An error link throws with the server's description and code before any token is looked for.
  if (p.contains(QStringLiteral("error_description"))) {
    throw CloudError(p.value(QStringLiteral("error_description")), p.value(QStringLiteral("error_code")));
  }
  // A missing or empty parameter throws, for example "No refresh_token detected.".
  const auto required = [&p](const char* name) {
    const QString value = p.value(QLatin1String(name));
    if (value.isEmpty()) throw CloudError(QStringLiteral("No %1 detected.").arg(QLatin1String(name)));
    return value;
  };
  LinkTokens t;
  t.accessToken = required("access_token");
  bool ok = false;
  const QString expiresIn = required("expires_in");
  // expires_in must be a positive integer: "3600" passes, while "0", "-5" and "abc" throw.
  t.expiresIn = expiresIn.toLongLong(&ok);
  if (!ok || t.expiresIn <= 0) throw CloudError(QStringLiteral("No expires_in detected."));
  t.refreshToken = required("refresh_token");
  t.tokenType = required("token_type");
  t.providerToken = p.value(QStringLiteral("provider_token"));
  t.providerRefreshToken = p.value(QStringLiteral("provider_refresh_token"));
  // Optional; the client treats "recovery" as a password-recovery link.
  t.type = p.value(QStringLiteral("type"));
  return t;
}

void checkIdentifier(const QString& name) {
  // A letter or underscore followed by at most 62 more, so 63 characters at most: "user_id"
  // passes, while "my-table", "1st" and "a b" are rejected.
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,62}$"));
  if (!plain.match(name).hasMatch()) {
    // The message quotes at most 64 characters of the rejected name.
    throw CloudError(QStringLiteral("Not a valid name for the cloud: \"%1\"").arg(name.left(64)));
  }
}

// "*" alone passes unchanged; otherwise each comma-separated name is checked and trimmed, so " id
// , name " gives "id,name", while "*,id" and an empty list throw.
QString checkColumnList(const QString& columns) {
  const QString trimmed = columns.trimmed();
  if (trimmed == QLatin1String("*")) return trimmed;
  QStringList out;
  for (const QString& c : trimmed.split(QLatin1Char(','))) {
    checkIdentifier(c.trimmed());
    out << c.trimmed();
  }
  return out.join(QLatin1Char(','));
}

QString encodeValue(const QString& value) {
  return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QUrl selectUrl(const QString& base, const CloudSelect& query, std::optional<int> limit) {
  checkIdentifier(query.table);
  QStringList parts{QStringLiteral("select=") + encodeValue(checkColumnList(query.columns))};
  for (const CloudFilter& f : query.filters) {
    checkIdentifier(f.column);
    // Only eq and gt are produced; the message quotes at most 16 characters of any other operator.
    if (f.op != QLatin1String("eq") && f.op != QLatin1String("gt")) {
      throw CloudError(QStringLiteral("Unsupported filter: ") + f.op.left(16));
    }
    // Example: column "rev", op "gt", value "5" gives "rev=gt.5".
    parts << f.column + QLatin1Char('=') + f.op + QLatin1Char('.') + encodeValue(f.value);
  }
  QStringList order;
  if (!query.orderAsc.isEmpty()) {
    checkIdentifier(query.orderAsc);
    order << query.orderAsc + QStringLiteral(".asc");
  }
  if (!query.orderDescNullsLast.isEmpty()) {
    checkIdentifier(query.orderDescNullsLast);
    order << query.orderDescNullsLast + QStringLiteral(".desc.nullslast");
  }
  if (!order.isEmpty()) parts << QStringLiteral("order=") + order.join(QLatin1Char(','));
  // A negative limit becomes 0.
  if (limit) parts << QStringLiteral("limit=") + QString::number(std::max(0, *limit));
  // The table name was checked above, so it is appended to the path as it is.
  return withQuery(trimmedBase(base) + QStringLiteral("/rest/v1/") + query.table, parts.join(QLatin1Char('&')));
}

QUrl upsertUrl(const QString& base, const QString& table, const QString& onConflict) {
  checkIdentifier(table);
  QString query = QStringLiteral("select=*");
  // on_conflict is sent only when a column list was given.
  if (!onConflict.trimmed().isEmpty()) {
    query += QStringLiteral("&on_conflict=") + encodeValue(checkColumnList(onConflict));
  }
  return withQuery(trimmedBase(base) + QStringLiteral("/rest/v1/") + table, query);
}

QUrl rpcUrl(const QString& base, const QString& name) {
  checkIdentifier(name);
  return QUrl(trimmedBase(base) + QStringLiteral("/rest/v1/rpc/") + name);
}

// ---- Phoenix

namespace {

QByteArray encode(const QString& topic, const QString& event, const QJsonObject& payload, const QString& ref,
                  const QString& joinRef) {
  QJsonObject o{{QStringLiteral("topic"), topic},
                {QStringLiteral("event"), event},
                {QStringLiteral("payload"), payload},
                {QStringLiteral("ref"), ref}};
  // join_ref is left out when empty, as it is for heartbeats.
  if (!joinRef.isEmpty()) o.insert(QStringLiteral("join_ref"), joinRef);
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

}  // namespace

QByteArray joinMessage(const QString& topic, const QString& ref, const QStringList& tables,
                       const QString& accessToken) {
  QJsonArray changes;
  for (const QString& table : tables) {
    // Each table listens to every event ("*") in the public schema.
    checkIdentifier(table);
    changes.append(QJsonObject{{QStringLiteral("event"), QStringLiteral("*")},
                               {QStringLiteral("schema"), QStringLiteral("public")},
                               {QStringLiteral("table"), table}});
  }
  const QJsonObject config{
      {QStringLiteral("broadcast"), QJsonObject{{QStringLiteral("ack"), false}, {QStringLiteral("self"), false}}},
      {QStringLiteral("presence"), QJsonObject{{QStringLiteral("key"), QString()}, {QStringLiteral("enabled"), false}}},
      {QStringLiteral("postgres_changes"), changes},
      {QStringLiteral("private"), false}};
  QJsonObject payload{{QStringLiteral("config"), config}};
  // When signed out the token is omitted, and the join goes out without one.
  if (!accessToken.isEmpty()) payload.insert(QStringLiteral("access_token"), accessToken);
  // A join uses its own ref as its join_ref, which later frames on the topic must repeat.
  return encode(topic, QStringLiteral("phx_join"), payload, ref, ref);
}

QByteArray heartbeatMessage(const QString& ref) {
  // Heartbeats go to the "phoenix" topic with an empty payload and no join_ref.
  return encode(QStringLiteral("phoenix"), QStringLiteral("heartbeat"), {}, ref, {});
}

QByteArray accessTokenMessage(const QString& topic, const QString& ref, const QString& joinRef,
                              const QString& accessToken) {
  return encode(topic, QStringLiteral("access_token"), QJsonObject{{QStringLiteral("access_token"), accessToken}},
                ref, joinRef);
}

QByteArray leaveMessage(const QString& topic, const QString& ref, const QString& joinRef) {
  return encode(topic, QStringLiteral("phx_leave"), {}, ref, joinRef);
}

std::optional<PhoenixMessage> parsePhoenix(const QByteArray& frame) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(frame, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  const QJsonObject o = doc.object();
  PhoenixMessage m;
  m.topic = o.value(QStringLiteral("topic")).toString();
  m.event = o.value(QStringLiteral("event")).toString();
  m.payload = o.value(QStringLiteral("payload")).toObject();
  m.ref = o.value(QStringLiteral("ref")).toString();
  // Frames without a topic or event are dropped; an empty ref is allowed.
  if (m.topic.isEmpty() || m.event.isEmpty()) return std::nullopt;
  return m;
}

QUrl realtimeUrl(const QString& base, const QString& anonKey) {
  QUrl url(trimmedBase(base) + QStringLiteral("/realtime/v1/websocket"));
  // https becomes wss; any other scheme becomes ws.
  url.setScheme(url.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
  // The project key is percent-encoded, and strict mode keeps that encoding as written.
  url.setQuery(QStringLiteral("apikey=") + encodeValue(anonKey) + QStringLiteral("&vsn=1.0.0"), QUrl::StrictMode);
  return url;
}

}  // namespace qm::wire
