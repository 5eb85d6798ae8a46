#pragma once

// The pure parts of the Supabase wire protocol: reading a sign-in callback link, building REST
// addresses, and the Phoenix (Realtime protocol 1.0.0) messages. No network here, so tests check
// them directly.

#include "data/sync/cloud_client.h"

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

namespace qm::wire {

// ---- Sign-in callback link

struct LinkTokens {
  QString accessToken;
  QString refreshToken;
  QString tokenType;
  qint64 expiresIn = 0;
  QString providerToken;
  QString providerRefreshToken;
  QString type;  // "recovery", "signup", … or empty
};

// The link's fragment (after "#") as form-encoded parameters: "+" is a space, then percent-decoding.
QHash<QString, QString> fragmentParameters(const QUrl& link);

// The tokens of an implicit-flow callback. Throws CloudError with the description of an error link
// (its code the link's "error_code"), or with "No access_token detected.", "No expires_in detected.",
// "No refresh_token detected." or "No token_type detected." for the first one missing or empty.
LinkTokens parseLink(const QUrl& link);

// ---- REST

// A plain SQL identifier ([A-Za-z_][A-Za-z0-9_]*): the only form a table, column or procedure name
// may take in an address we build. Throws CloudError otherwise.
void checkIdentifier(const QString& name);
// "*" or comma-joined identifiers (spaces around the commas allowed); returns the compact form.
QString checkColumnList(const QString& columns);
// A filter or parameter value as it must travel in a query: everything but unreserved characters
// percent-encoded, so "+" arrives as "%2B" and never as a space.
QString encodeValue(const QString& value);

// base + "/rest/v1/<table>?select=…&<col>=<op>.<value>…&order=<col>.desc.nullslast&limit=N"
QUrl selectUrl(const QString& base, const CloudSelect& query, std::optional<int> limit);
QUrl upsertUrl(const QString& base, const QString& table, const QString& onConflict);
QUrl rpcUrl(const QString& base, const QString& name);

// ---- Phoenix channel messages (protocol 1.0.0, JSON objects)

struct PhoenixMessage {
  QString topic;
  QString event;
  QJsonObject payload;
  QString ref;  // empty for server pushes
};

QByteArray joinMessage(const QString& topic, const QString& ref, const QStringList& tables,
                       const QString& accessToken);
QByteArray heartbeatMessage(const QString& ref);
QByteArray accessTokenMessage(const QString& topic, const QString& ref, const QString& joinRef,
                              const QString& accessToken);
QByteArray leaveMessage(const QString& topic, const QString& ref, const QString& joinRef);
std::optional<PhoenixMessage> parsePhoenix(const QByteArray& frame);

// ws(s)://host/realtime/v1/websocket?apikey=KEY&vsn=1.0.0
QUrl realtimeUrl(const QString& base, const QString& anonKey);

}  // namespace qm::wire
