#pragma once

// The local Supabase test server (tests/cloud_server/server.py) for the life of one object.
//
// The constructor starts `/usr/bin/python3 <source>/tests/cloud_server/server.py` with any extra
// arguments, waits (up to the timeout) for its ready line and throws std::runtime_error, carrying
// the reason, when it does not come. The destructor closes the server's stdin, which stops it and
// its PostgreSQL; a test process that dies takes the server down the same way.
//
// The arranging calls go through the server's /__test/ routes with the service key; they block on
// a local event loop (test support only) and throw std::runtime_error on any failure.

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <memory>

class QProcess;

namespace qm::test {

class CloudTestServer {
 public:
  explicit CloudTestServer(const QStringList& extraArgs = {}, int startTimeoutMs = 60000);
  ~CloudTestServer();
  CloudTestServer(const CloudTestServer&) = delete;
  CloudTestServer& operator=(const CloudTestServer&) = delete;

  // "http://127.0.0.1:PORT", without a trailing slash.
  QString url() const { return url_; }
  QString anonKey() const { return anonKey_; }
  QString serviceKey() const { return serviceKey_; }
  QString jwtSecret() const { return jwtSecret_; }

  // A new user; answers {"id", "email"}. Without a password only minted sessions sign it in.
  QJsonObject createUser(const QString& email, const QString& password = {});
  // A fresh session of an existing user, as GoTrue answers a sign-in: access_token,
  // refresh_token, expires_in, expires_at, token_type "bearer", user.
  QJsonObject mintSession(const QString& email, int expiresIn = 3600);
  // Ends every session and refresh token of the user (access tokens stay valid until they expire).
  void revokeUser(const QString& userId);
  // Empties the public tables; users and sessions stay.
  void reset();
  // Seconds during which a used refresh token still answers (10 by default; 0 = strictly single use).
  void setRefreshReuseInterval(double seconds);
  // Rows a table read answers at most, silently (1000 by default, as Supabase; 0 = no cap).
  void setMaxRows(int rows);

  struct Reply {
    int status = 0;
    QByteArray body;
    QJsonObject object() const;
  };
  // A raw request to the server: `path` starts with "/", headers as name/value pairs. The apikey
  // header is the anon key unless `headers` names one. Never throws for HTTP errors.
  Reply request(const QByteArray& method, const QString& path, const QByteArray& body = {},
                const QList<std::pair<QByteArray, QByteArray>>& headers = {}) const;

 private:
  QJsonObject postTest(const QString& route, const QJsonObject& body, int expectStatus);

  std::unique_ptr<QProcess> process_;
  QString url_;
  QString anonKey_;
  QString serviceKey_;
  QString jwtSecret_;
};

}  // namespace qm::test
