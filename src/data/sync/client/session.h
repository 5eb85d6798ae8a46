#pragma once

// The signed-in session as the client holds and stores it. Secrets: never logged, never shown.

#include "data/sync/cloud_client.h"

#include <QByteArray>
#include <QJsonObject>

#include <optional>

namespace qm::cloud {

struct Session {
  QString accessToken;
  QString refreshToken;
  QString tokenType = QStringLiteral("bearer");
  qint64 expiresAt = 0;  // seconds since the epoch
  CloudUser user;
  QString providerToken;
  QString providerRefreshToken;
};

// The stored form (JSON, the field names of the token response).
QByteArray encodeSession(const Session& session);
// None when the bytes are not a session with an access token, a refresh token, an expiry and a user id.
std::optional<Session> decodeSession(const QByteArray& bytes);

// The user object of GET /auth/v1/user or of a token response ({user:{…}} or the bare object).
std::optional<CloudUser> userFromJson(const QJsonObject& object);

// Replaces every secret of `session` (and the project key) found in `text`.
QString redact(QString text, const Session* session, const QString& anonKey);

}  // namespace qm::cloud
