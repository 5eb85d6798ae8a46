/*
 * Converts the signed-in session to and from its stored JSON form, pulls a user out of a server
 * object, and masks secrets in text. encodeSession writes exactly the fields that decodeSession
 * reads back, so a session survives a restart through whatever storage holds the bytes.
 * decodeSession turns away any object that lacks either token, a positive expiry or a user id. The
 * client passes its log lines and error messages through redact.
 */
#include "data/sync/client/session.h"

#include <QJsonDocument>

namespace qm::cloud {

QByteArray encodeSession(const Session& s) {
  QJsonObject o{{QStringLiteral("access_token"), s.accessToken},
                {QStringLiteral("refresh_token"), s.refreshToken},
                {QStringLiteral("token_type"), s.tokenType},
                {QStringLiteral("expires_at"), s.expiresAt},
                {QStringLiteral("user"),
                 QJsonObject{{QStringLiteral("id"), s.user.id}, {QStringLiteral("email"), s.user.email}}}};
  // Provider tokens are written only when present; decodeSession reads an absent key as an empty
  // string, so the round trip gives back the same session.
  if (!s.providerToken.isEmpty()) o.insert(QStringLiteral("provider_token"), s.providerToken);
  if (!s.providerRefreshToken.isEmpty()) o.insert(QStringLiteral("provider_refresh_token"), s.providerRefreshToken);
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<Session> decodeSession(const QByteArray& bytes) {
  const QJsonDocument doc = QJsonDocument::fromJson(bytes);
  if (!doc.isObject()) return std::nullopt;
  const QJsonObject o = doc.object();
  Session s;
  s.accessToken = o.value(QStringLiteral("access_token")).toString();
  s.refreshToken = o.value(QStringLiteral("refresh_token")).toString();
  // A missing token_type falls back to "bearer", which is also the default in Session.
  s.tokenType = o.value(QStringLiteral("token_type")).toString(QStringLiteral("bearer"));
  // JSON numbers arrive as doubles; a missing or non-numeric expires_at becomes 0, and the check
  // below rejects it.
  s.expiresAt = static_cast<qint64>(o.value(QStringLiteral("expires_at")).toDouble());
  s.providerToken = o.value(QStringLiteral("provider_token")).toString();
  s.providerRefreshToken = o.value(QStringLiteral("provider_refresh_token")).toString();
  const auto user = userFromJson(o.value(QStringLiteral("user")).toObject());
  if (s.accessToken.isEmpty() || s.refreshToken.isEmpty() || s.expiresAt <= 0 || !user) return std::nullopt;
  s.user = *user;
  return s;
}

std::optional<CloudUser> userFromJson(const QJsonObject& object) {
  // Accepts both shapes: {"user":{"id":"u1"}} uses the inner object, while {"id":"u1","email":""}
  // is taken as it stands.
  const QJsonObject u = object.value(QStringLiteral("user")).isObject()
                            ? object.value(QStringLiteral("user")).toObject()
                            : object;
  const QString id = u.value(QStringLiteral("id")).toString();
  // The id is the only required field; a missing email gives an empty string.
  if (id.isEmpty()) return std::nullopt;
  return CloudUser{id, u.value(QStringLiteral("email")).toString()};
}

QString redact(QString text, const Session* session, const QString& anonKey) {
  const auto hide = [&text](const QString& secret) {
    // Secrets under 8 characters, including an absent provider token, are not searched for, so
    // short or empty values never blank out ordinary text.
    if (secret.size() >= 8) text.replace(secret, QStringLiteral("[hidden]"));
  };
  // With no session (signed out), only the project key is hidden.
  if (session) {
    hide(session->accessToken);
    hide(session->refreshToken);
    hide(session->providerToken);
    hide(session->providerRefreshToken);
  }
  hide(anonKey);
  return text;
}

}  // namespace qm::cloud
