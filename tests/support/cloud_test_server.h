#pragma once

// The local Supabase test server (tests/cloud_server/server.py) for the life of one object.
//
// The constructor starts `/usr/bin/python3 <source>/tests/cloud_server/server.py` with any extra
// arguments, waits (up to the timeout) for its ready line and throws std::runtime_error, carrying
// the reason, when it does not come. The destructor closes the server's stdin, which stops it and
// its PostgreSQL; a test process that dies takes the server down the same way.
//
// The arranging calls go through the server's /__test/ routes with the service key; they block on
// a local event loop (test support only) and throw std::runtime_error on any failure. The HTTP
// listener's switches go through the server's stdin (which works while HTTP is down) and return
// once the server has acted.

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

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
  // The callback link a sign-in page redirects to with `session` (as mintSession answers it), and
  // `type` ("magiclink", "recovery") when given.
  static QUrl callbackLink(const QJsonObject& session, const QString& type = {});
  // Ends every session and refresh token of the user (access tokens stay valid until they expire).
  void revokeUser(const QString& userId);
  // Empties the public tables; users and sessions stay.
  void reset();
  // Seconds during which a used refresh token still answers (10 by default; 0 = strictly single use).
  void setRefreshReuseInterval(double seconds);
  // Rows a table read answers at most, silently (1000 by default, as Supabase; 0 = no cap).
  void setMaxRows(int rows);

  // ---- Faults.
  // The listener stops now (new connections are refused, open ones are cut, websockets too) and
  // listens again on the same port after `ms`; PostgreSQL and its data stay. Returns at once.
  void outage(int ms);
  void stopHttp();
  void startHttp();
  // What the client sees after the server committed: the connection cut without an answer, or
  // the answer withheld for `delayMs` (then cut), so that the client times out first.
  enum class AfterCommit { drop, withhold };
  // The next `count` requests whose path starts with `pathPrefix` (e.g. "/rest/v1/tasks") run and
  // commit, then fail as `mode` says. A count of 0 removes every such rule.
  void failAfterCommit(const QString& pathPrefix, int count, AfterCommit mode = AfterCommit::drop,
                       int delayMs = 30000);
  // Closes every realtime websocket now; answers how many there were.
  int dropRealtime();

  // ---- Bulk rows, for load tests and benchmarks.
  // Plausible rows of one user made server-side: answers {"tasks","sessions","attributions"} (rows
  // written), "batch" (the id prefix) and "ms".
  QJsonObject seed(const QString& userId, int tasks, int sessions, int attributions = 0);
  // The pull's SQL run directly for one of the synced tables, pages of `page` rows by
  // `change_seq`: answers {"rows","pages","ms"}, the floor for a sync benchmark.
  QJsonObject rawPull(const QString& userId, const QString& table, int page = 1000);

  // ---- The leaderboard procedures.
  // Stops their clock at an instant (ISO 8601), or lets it run again with an empty text; `reset`
  // lets it run too.
  void setLeaderboardClock(const QString& now);
  // Makes the last refresh of the leaderboard's aggregate `seconds` older (an hour makes it stale).
  void ageLeaderboardRefresh(int seconds);

  struct Reply {
    int status = 0;  // 0 when no answer came (refused, cut)
    QByteArray body;
    int networkError = 0;  // QNetworkReply::NetworkError: non-zero for a refused or cut connection too
    QByteArray location;   // the Location header of a redirect (redirects are never followed)
    QJsonObject object() const;
  };
  // A raw request to the server: `path` starts with "/", headers as name/value pairs. The apikey
  // header is the anon key unless `headers` names one. Never throws for HTTP errors.
  Reply request(const QByteArray& method, const QString& path, const QByteArray& body = {},
                const QList<std::pair<QByteArray, QByteArray>>& headers = {}) const;

 private:
  QJsonObject postTest(const QString& route, const QJsonObject& body, int expectStatus);
  // Writes one command line on the server's stdin and waits for its one-line JSON answer.
  QJsonObject command(const QByteArray& line);

  std::unique_ptr<QProcess> process_;
  QString url_;
  QString anonKey_;
  QString serviceKey_;
  QString jwtSecret_;
};

}  // namespace qm::test
