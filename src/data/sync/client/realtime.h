#pragma once

// One Phoenix channel over one WebSocket (Realtime protocol 1.0.0): join with the postgres_changes
// bindings and the access token, heartbeat every 25 s, the new token pushed after every refresh, and
// after a drop a rejoin after 1, 2, 5, then 10 s (reset once joined).

#include "data/sync/cloud_client.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWebSocket>

namespace qm::cloud {

class RealtimeChannel final : public QObject {
  Q_OBJECT
 public:
  RealtimeChannel(QUrl socketUrl, QString channel, QStringList tables, ChangeListener listener, LogSink log,
                  std::function<QString()> accessToken, QObject* parent = nullptr);
  ~RealtimeChannel() override;

  void start();
  // Leaves the channel and closes the socket; nothing reconnects afterwards.
  void stop();
  // Sends the new token on the joined channel (and uses it for the next join).
  void updateToken();
  bool joined() const { return joined_; }
  // Called after every successful join, the first and each rejoin.
  void setJoinListener(std::function<void()> listener) { onJoined_ = std::move(listener); }

  static constexpr int kHeartbeatMs = 25000;
  static const QList<int>& backoffSeconds();

 private:
  void onConnected();
  void onDisconnected();
  void onText(const QString& text);
  void onHeartbeat();
  void sendJoin();
  void scheduleReconnect(const QString& why);
  QString nextRef();
  void send(const QByteArray& frame);

  QUrl url_;
  QString topic_;
  QStringList tables_;
  ChangeListener listener_;
  LogSink log_;
  std::function<QString()> accessToken_;
  QWebSocket socket_;
  QTimer heartbeat_;
  QTimer reconnect_;
  int attempt_ = 0;
  int refCounter_ = 0;
  QString joinRef_;
  QString heartbeatRef_;  // unanswered heartbeat, if any
  QString lastToken_;
  QHash<qint64, QString> bindingTables_;  // binding id -> table
  bool stopped_ = true;
  bool joined_ = false;
  std::function<void()> onJoined_;
};

}  // namespace qm::cloud
