#pragma once

// The cloud client as the application sees it: authentication, table access, remote procedures and
// one realtime channel of a Supabase project. The implementation (src/data/sync/client) lives in the
// module quillmere-cloud, loaded only by builds with a configured project, so this header names no
// network type and holds no QObject: listeners are plain callbacks.
//
// Contract:
// - Every call is made on the UI thread; every callback is invoked on the UI thread.
// - Every asynchronous operation either completes or throws CloudError; a failure is never an empty
//   result. No error text, log line or callback argument ever carries a token or the project key.
// - The session (tokens, expiry, user) stays inside the client and its storage.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace qm {

struct CloudUser {
  QString id;
  QString email;  // empty when the account has none
  bool operator==(const CloudUser&) const = default;
};

// A failed cloud call: `code` is the server's code when it sent one ("23505", "PGRST116",
// "refresh_token_not_found", the link's "error_code"), else empty; `status` the HTTP status or 0.
class CloudError : public std::runtime_error {
 public:
  CloudError(const QString& message, QString code = {}, int status = 0)
      : std::runtime_error(message.toStdString()), code_(std::move(code)), status_(status) {}
  QString message() const { return QString::fromStdString(what()); }
  const QString& code() const { return code_; }
  int status() const { return status_; }

 private:
  QString code_;
  int status_;
};

enum class AuthEvent { signedIn, signedOut, tokenRefreshed, userUpdated, passwordRecovery };

// A session read from a callback link and checked with the server, not yet stored.
struct LinkSession {
  CloudUser user;
  bool recovery = false;  // the link's "type" was "recovery"
  std::shared_ptr<const void> secret;  // the tokens; opaque outside the client
};

// Where the session is kept between starts. Values are opaque bytes holding secrets.
class SessionStorage {
 public:
  virtual ~SessionStorage() = default;
  virtual QCoro::Task<std::optional<QByteArray>> read() = 0;
  virtual QCoro::Task<> write(QByteArray value) = 0;  // throws CloudError when it cannot keep it
  virtual QCoro::Task<> remove() = 0;
};

struct CloudFilter {
  QString column;
  QString op;  // "eq" or "gt"
  QString value;
};

struct CloudSelect {
  QString table;
  QString columns = QStringLiteral("*");  // "*" or a comma-joined list of column names
  QList<CloudFilter> filters;
  QString orderDescNullsLast;  // a column name, or empty for the server's order
  // A column to sort ascending by (pulls page by `change_seq`); empty for none. With both set,
  // this one sorts first.
  QString orderAsc;
  std::optional<int> limit;
};

// A realtime change: the table, "INSERT" / "UPDATE" / "DELETE", and the row (none for a removal).
using ChangeListener = std::function<void(const QString& table, const QString& type,
                                          const std::optional<QJsonObject>& record)>;
using AuthListener = std::function<void(AuthEvent event, const std::optional<CloudUser>& user)>;
using LogSink = std::function<void(const QString& line)>;

struct CloudClientOptions {
  QString url;      // https, or http on a loopback address
  QString anonKey;  // the project's publishable key
  LogSink log;      // never handed a secret
  // Null: the system keychain (service "Quillmere", one entry per project URL), falling back to
  // memory when no keychain works.
  std::shared_ptr<SessionStorage> storage;
  int requestTimeoutMs = 15000;
  // Renew the access token ahead of its expiry (off only in tests of the expired-token path).
  bool autoRefresh = true;
};

class CloudClient {
 public:
  virtual ~CloudClient() = default;

  // ---- Authentication
  // Reads the stored session (no network); a near or past expiry starts a refresh in the background.
  virtual QCoro::Task<> restoreSession() = 0;
  virtual std::optional<CloudUser> currentUser() const = 0;
  // Replaces the listener of the authentication stream.
  virtual void setAuthListener(AuthListener listener) = 0;
  // Parses the link's fragment and fetches the user of its access token; stores nothing.
  virtual QCoro::Task<LinkSession> readLink(QUrl link) = 0;
  // Stores a session read by readLink and announces it (passwordRecovery or signedIn).
  virtual QCoro::Task<> adoptLinkSession(LinkSession session) = 0;
  // readLink then adoptLinkSession.
  virtual QCoro::Task<CloudUser> sessionFromLink(QUrl link) = 0;
  // Refreshes the access token now (normally done by the client ahead of expiry).
  virtual QCoro::Task<> refreshSession() = 0;
  // Forgets the session on this device at once, then asks the server to end it (scope local). A
  // server that cannot be reached is logged, never raised.
  virtual QCoro::Task<> signOut() = 0;

  // ---- Tables and procedures (as the signed-in user, else anonymous)
  virtual QCoro::Task<QJsonArray> select(CloudSelect query) = 0;
  // At most one row: none for zero rows, PGRST116 for more than one.
  virtual QCoro::Task<std::optional<QJsonObject>> selectOne(CloudSelect query) = 0;
  // Insert or merge one row; returns the row as stored. `onConflict`: comma-joined columns, or empty
  // for the primary key.
  virtual QCoro::Task<QJsonObject> upsert(QString table, QJsonObject row, QString onConflict = {}) = 0;
  virtual QCoro::Task<QJsonArray> rpc(QString name, QJsonObject params) = 0;

  // ---- Realtime: one channel ("sync:<user id>") with one listener per table of schema public.
  virtual void subscribe(QString channel, QStringList tables, ChangeListener listener) = 0;
  virtual void unsubscribe() = 0;
  // Whether the channel is joined now (for status and tests).
  virtual bool realtimeJoined() const = 0;
  // Called each time a channel is joined, the first time and after every reconnection (the moment to
  // catch up on changes missed while the connection was down). Replaces any earlier listener.
  virtual void setRealtimeJoinListener(std::function<void()> listener) { (void)listener; }
};

// The module's one entry point.
#define QM_CLOUD_MODULE_API_VERSION 2
extern "C" {
typedef int (*QmCloudApiVersion)();
typedef qm::CloudClient* (*QmCloudCreate)(const qm::CloudClientOptions* options);
}

}  // namespace qm
