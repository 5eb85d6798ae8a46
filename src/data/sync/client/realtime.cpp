/*
 * Keeps one Phoenix channel on a websocket, subscribed to postgres changes of the given tables,
 * and hands each matching change to the listener. start() opens the socket. onConnected() starts
 * the heartbeat and sends the join, and the join reply records which binding id belongs to which
 * table. Heartbeat timeouts, refused joins, channel errors and dropped connections all go through
 * scheduleReconnect(). It waits by the backoff steps and reopens the socket until stop() is
 * called.
 */
#include "data/sync/client/realtime.h"

#include "data/sync/client/wire.h"

#include <QJsonArray>

namespace qm::cloud {

const QList<int>& RealtimeChannel::backoffSeconds() {
  // Attempt 0 waits 1 s, attempt 1 waits 2 s, attempt 2 waits 5 s, and every later attempt waits
  // 10 s.
  static const QList<int> steps{1, 2, 5, 10};
  return steps;
}

RealtimeChannel::RealtimeChannel(QUrl socketUrl, QString channel, QStringList tables, ChangeListener listener,
                                 LogSink log, std::function<QString()> accessToken, QObject* parent)
    : QObject(parent),
      url_(std::move(socketUrl)),
      topic_(QStringLiteral("realtime:") + channel),
      tables_(std::move(tables)),
      listener_(std::move(listener)),
      log_(std::move(log)),
      accessToken_(std::move(accessToken)) {
  heartbeat_.setInterval(kHeartbeatMs);
  connect(&heartbeat_, &QTimer::timeout, this, &RealtimeChannel::onHeartbeat);
  reconnect_.setSingleShot(true);
  connect(&reconnect_, &QTimer::timeout, this, [this] {
    if (!stopped_) socket_.open(url_);
  });
  connect(&socket_, &QWebSocket::connected, this, &RealtimeChannel::onConnected);
  connect(&socket_, &QWebSocket::disconnected, this, &RealtimeChannel::onDisconnected);
  connect(&socket_, &QWebSocket::textMessageReceived, this, &RealtimeChannel::onText);
}

RealtimeChannel::~RealtimeChannel() {
  stopped_ = true;
  // Signals are cut before abort(), so closing the socket calls no slot of an object being
  // destroyed.
  socket_.disconnect(this);
  socket_.abort();
}

void RealtimeChannel::start() {
  stopped_ = false;
  attempt_ = 0;
  socket_.open(url_);
}

void RealtimeChannel::stop() {
  if (stopped_) return;
  // This is set before close(), so the disconnected signal that follows schedules no reconnect.
  stopped_ = true;
  reconnect_.stop();
  heartbeat_.stop();
  if (joined_) send(wire::leaveMessage(topic_, nextRef(), joinRef_));
  joined_ = false;
  socket_.close(QWebSocketProtocol::CloseCodeNormal);
}

void RealtimeChannel::updateToken() {
  const QString token = accessToken_ ? accessToken_() : QString();
  // Before the join nothing is sent, because sendJoin() reads the token itself.
  if (!joined_ || token.isEmpty() || token == lastToken_) return;
  lastToken_ = token;
  send(wire::accessTokenMessage(topic_, nextRef(), joinRef_, token));
}

QString RealtimeChannel::nextRef() {
  // Refs are increasing decimal strings starting at "1"; replies are matched to requests by them.
  return QString::number(++refCounter_);
}

void RealtimeChannel::send(const QByteArray& frame) {
  socket_.sendTextMessage(QString::fromUtf8(frame));
}

void RealtimeChannel::onConnected() {
  // A ref left unanswered on the previous connection would otherwise count as a timeout at the
  // first tick.
  heartbeatRef_.clear();
  heartbeat_.start();
  sendJoin();
}

void RealtimeChannel::sendJoin() {
  joinRef_ = nextRef();
  lastToken_ = accessToken_ ? accessToken_() : QString();
  // Binding ids belong to one join, so this join's reply rebuilds the map.
  bindingTables_.clear();
  send(wire::joinMessage(topic_, joinRef_, tables_, lastToken_));
}

void RealtimeChannel::onDisconnected() {
  heartbeat_.stop();
  joined_ = false;
  if (!stopped_) scheduleReconnect(QStringLiteral("connection closed"));
}

void RealtimeChannel::scheduleReconnect(const QString& why) {
  // Only one reconnect is pending at a time: a second failure during the wait neither shortens it
  // nor raises attempt_.
  if (stopped_ || reconnect_.isActive()) return;
  const QList<int>& steps = backoffSeconds();
  const int seconds = steps.at(std::min<int>(attempt_, steps.size() - 1));
  ++attempt_;
  if (log_) log_(QStringLiteral("[realtime] ") + why + QStringLiteral("; joining again in ") + QString::number(seconds) + QStringLiteral(" s"));
  // An open socket is aborted with its signals cut, so its disconnected signal cannot come back
  // here. It is then rewired for the next open.
  if (socket_.state() != QAbstractSocket::UnconnectedState) {
    // A channel-level failure: start over on a fresh socket.
    socket_.disconnect(this);
    socket_.abort();
    connect(&socket_, &QWebSocket::connected, this, &RealtimeChannel::onConnected);
    connect(&socket_, &QWebSocket::disconnected, this, &RealtimeChannel::onDisconnected);
    connect(&socket_, &QWebSocket::textMessageReceived, this, &RealtimeChannel::onText);
    heartbeat_.stop();
    joined_ = false;
  }
  reconnect_.start(seconds * 1000);
}

void RealtimeChannel::onHeartbeat() {
  // The previous heartbeat must be answered by the next tick, so a single missing reply is enough.
  if (!heartbeatRef_.isEmpty()) {
    // The last one went unanswered: the connection is dead.
    scheduleReconnect(QStringLiteral("heartbeat timeout"));
    return;
  }
  heartbeatRef_ = nextRef();
  send(wire::heartbeatMessage(heartbeatRef_));
}

void RealtimeChannel::onText(const QString& text) {
  const auto m = wire::parsePhoenix(text.toUtf8());
  if (!m) return;
  if (m->event == QLatin1String("phx_reply")) {
    const bool ok = m->payload.value(QStringLiteral("status")).toString() == QLatin1String("ok");
    if (m->ref == heartbeatRef_) {
      heartbeatRef_.clear();
      return;
    }
    // Replies to anything other than the current join, such as leave or token messages, are
    // ignored.
    if (m->topic != topic_ || m->ref != joinRef_) return;
    if (!ok) {
      const QString reason =
          m->payload.value(QStringLiteral("response")).toObject().value(QStringLiteral("reason")).toString();
      scheduleReconnect(QStringLiteral("join refused: ") + reason.left(200));
      return;
    }
    const QJsonArray bindings =
        m->payload.value(QStringLiteral("response")).toObject().value(QStringLiteral("postgres_changes")).toArray();
    for (const QJsonValue& b : bindings) {
      const QJsonObject o = b.toObject();
      // JSON numbers arrive as doubles; the ids are converted so they match the ids list of each
      // change event.
      bindingTables_.insert(static_cast<qint64>(o.value(QStringLiteral("id")).toDouble()),
                            o.value(QStringLiteral("table")).toString());
    }
    joined_ = true;
    attempt_ = 0;
    if (log_) log_(QStringLiteral("[realtime] joined ") + topic_.section(QLatin1Char(':'), 0, 1));
    if (onJoined_) onJoined_();
    return;
  }
  if (m->topic != topic_) return;
  if (m->event == QLatin1String("postgres_changes")) {
    const QJsonObject data = m->payload.value(QStringLiteral("data")).toObject();
    const QString table = data.value(QStringLiteral("table")).toString();
    // Only changes of our own bindings (deletes reach every subscriber of a table).
    bool ours = bindingTables_.isEmpty();
    for (const QJsonValue& id : m->payload.value(QStringLiteral("ids")).toArray()) {
      if (bindingTables_.value(static_cast<qint64>(id.toDouble())) == table) ours = true;
    }
    if (!ours || !tables_.contains(table)) return;
    const QString type = data.value(QStringLiteral("type")).toString();
    std::optional<QJsonObject> record;
    // Deletes, and events without an object record, reach the listener with no record.
    if (type != QLatin1String("DELETE") && data.value(QStringLiteral("record")).isObject()) {
      record = data.value(QStringLiteral("record")).toObject();
    }
    if (listener_) listener_(table, type, record);
    return;
  }
  if (m->event == QLatin1String("phx_error") || m->event == QLatin1String("phx_close")) {
    joined_ = false;
    // scheduleReconnect() aborts the still-open socket and opens a new one.
    scheduleReconnect(m->event == QLatin1String("phx_error") ? QStringLiteral("channel error")
                                                              : QStringLiteral("channel closed"));
    return;
  }
  if (m->event == QLatin1String("system") &&
      m->payload.value(QStringLiteral("status")).toString() == QLatin1String("error") && log_) {
    // System errors are only logged, cut to 200 characters, and cause no reconnect.
    log_(QStringLiteral("[realtime] ") + m->payload.value(QStringLiteral("message")).toString().left(200));
  }
}

}  // namespace qm::cloud
