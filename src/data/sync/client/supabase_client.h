#pragma once

// The cloud client over HTTP and WebSocket: GoTrue (/auth/v1), PostgREST (/rest/v1) and Realtime.
//
// Session life: restored from storage at start; refreshed 105 s before expiry (a network or server
// failure retries after 1, 2 and 4 s, then every 30 s while the session lasts; a refused refresh token
// signs out); a request answered 401 refreshes once and retries once, and a second 401 signs out. A
// rotated refresh token is written to storage before the new access token is used.

#include "data/sync/client/session.h"
#include "data/sync/cloud_client.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QTimer>

namespace qm::cloud {

class RealtimeChannel;

struct HttpResult {
  int status = 0;  // 0: no answer (network error, timeout)
  QByteArray body;
  QString networkError;
};

class SupabaseClient final : public QObject, public CloudClient {
  Q_OBJECT
 public:
  explicit SupabaseClient(CloudClientOptions options, QObject* parent = nullptr);
  ~SupabaseClient() override;

  QCoro::Task<> restoreSession() override;
  std::optional<CloudUser> currentUser() const override;
  void setAuthListener(AuthListener listener) override { authListener_ = std::move(listener); }
  QCoro::Task<LinkSession> readLink(QUrl link) override;
  QCoro::Task<> adoptLinkSession(LinkSession session) override;
  QCoro::Task<CloudUser> sessionFromLink(QUrl link) override;
  QCoro::Task<> refreshSession() override;
  QCoro::Task<> signOut() override;

  QCoro::Task<QJsonArray> select(CloudSelect query) override;
  QCoro::Task<std::optional<QJsonObject>> selectOne(CloudSelect query) override;
  QCoro::Task<QJsonObject> upsert(QString table, QJsonObject row, QString onConflict) override;
  QCoro::Task<QJsonArray> rpc(QString name, QJsonObject params) override;

  void subscribe(QString channel, QStringList tables, ChangeListener listener) override;
  void unsubscribe() override;
  bool realtimeJoined() const override;
  void setRealtimeJoinListener(std::function<void()> listener) override;

  static constexpr qint64 kRefreshLeadSeconds = 105;

 Q_SIGNALS:
  void refreshFinished();

 private:
  QNetworkRequest request(const QUrl& url, const QString& bearer) const;
  QCoro::Task<HttpResult> send(QNetworkRequest request, QByteArray verb, QByteArray body);
  // A REST call as the current user; on 401 refreshes once and retries once.
  QCoro::Task<HttpResult> authed(QUrl url, QByteArray verb, QByteArray body, QList<QPair<QByteArray, QByteArray>> headers);
  CloudError errorOf(const HttpResult& result) const;
  QCoro::Task<CloudUser> fetchUser(QString accessToken);
  QCoro::Task<> doRefresh();
  QCoro::Task<> setSession(Session session, AuthEvent event);
  QCoro::Task<> dropSession(QString reason);
  void scheduleRefresh(bool justRefreshed = false);
  void emitAuth(AuthEvent event);
  QString redacted(const QString& text) const;
  void log(const QString& line) const;

  CloudClientOptions options_;
  std::shared_ptr<SessionStorage> storage_;
  QNetworkAccessManager network_;
  std::optional<Session> session_;
  quint64 generation_ = 0;  // bumped whenever the session is replaced or removed
  AuthListener authListener_;
  QTimer refreshTimer_;
  bool refreshing_ = false;
  std::optional<CloudError> lastRefreshError_;
  QPointer<RealtimeChannel> channel_;
  std::function<void()> joinListener_;
};

}  // namespace qm::cloud
