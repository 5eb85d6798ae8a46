/*
 * Talks to the notification server through asynchronous D-Bus calls wrapped by call(), each
 * limited by a five-second timeout. init() stores the identity and reads the server's
 * capabilities, which decide whether bodies are escaped. It also subscribes to the server's
 * ActionInvoked and NotificationClosed signals. show() records each id the server returns in
 * ours_, and onClosed removes it. onActionInvoked calls the activation handler only for ids still
 * in that set.
 */
#include "core/services/desktop/freedesktop_notifications.h"

#include "base/log.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QVariantMap>

#include <qcoro/qcorosignal.h>

#include <memory>
#include <stdexcept>

namespace qm {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr int kCallTimeoutMs = 5000;

// Completes with the reply of `message`, or an error reply after the timeout.
QCoro::Task<QDBusMessage> call(QDBusConnection bus, QDBusMessage message) {
  auto watcher = std::make_unique<QDBusPendingCallWatcher>(bus.asyncCall(message, kCallTimeoutMs));
  // Checking isFinished first avoids waiting for the signal when the reply is already in.
  if (!watcher->isFinished()) co_await qCoro(watcher.get(), &QDBusPendingCallWatcher::finished);
  co_return watcher->reply();
}

}  // namespace

FreedesktopNotifications::FreedesktopNotifications(std::optional<QDBusConnection> bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {}

QCoro::Task<bool> FreedesktopNotifications::init(ToastIdentity identity) {
  // The guard shows whether this object was destroyed while the coroutine was suspended; after the
  // await, members are touched only if it is still alive.
  QPointer<FreedesktopNotifications> self(this);
  identity_ = std::move(identity);
  if (!bus_) bus_ = QDBusConnection::sessionBus();
  if (!bus_->isConnected()) {
    log::debug(QStringLiteral("Notifications: no session bus"));
    co_return false;
  }
  auto op = call(*bus_, QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities")));
  const QDBusMessage reply = co_await op;
  if (!self) co_return false;
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    log::debug(QStringLiteral("Notifications: no notification server: ") + reply.errorMessage());
    co_return false;
  }
  // The first reply argument is the server's capability list; only a server that lists
  // "body-markup" gets escaped bodies.
  markup_ = reply.arguments().constFirst().toStringList().contains(QStringLiteral("body-markup"));
  // subscribed_ tracks only the ActionInvoked connection, so a later init after a successful one
  // does not subscribe again.
  if (!subscribed_) {
    // Naming the service makes the bus deliver only the notification server's signals.
    subscribed_ = bus_->connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                                SLOT(onActionInvoked(uint, QString)));
    bus_->connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this, SLOT(onClosed(uint, uint)));
  }
  co_return true;
}

QCoro::Task<> FreedesktopNotifications::show(ToastRequest toast) {
  QPointer<FreedesktopNotifications> self(this);
  const QString body = markup_ ? toast.body.toHtmlEscaped() : toast.body;
  QVariantMap hints;
  hints.insert(QStringLiteral("desktop-entry"), identity_.appId);
  // Urgency 1 is the specification's normal level. The trailing -1 timeout lets the server decide
  // how long the notification stays. The actions list pairs the key "default", which
  // onActionInvoked matches, with the app name as its label.
  hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(1)));
  QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  message << toast.appName << uint(0) << identity_.iconPath << toast.title << body
          << QStringList{QStringLiteral("default"), toast.appName} << hints << int(-1);
  if (!bus_) bus_ = QDBusConnection::sessionBus();
  auto op = call(*bus_, message);
  const QDBusMessage reply = co_await op;
  // A failed Notify is thrown to the awaiting caller rather than logged here.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
    throw std::runtime_error((QStringLiteral("Notify failed: ") + reply.errorMessage()).toStdString());
  // The id is recorded only if this object outlived the await, since ours_ belongs to it.
  if (self) ours_.insert(reply.arguments().constFirst().toUInt());
}

void FreedesktopNotifications::onActionInvoked(uint id, const QString& action) {
  // Clicks on ids this object never received, or already saw closed, and actions other than
  // "default" are dropped.
  if (!ours_.contains(id) || action != QLatin1String("default")) return;
  if (onActivated_) onActivated_();
}

void FreedesktopNotifications::onClosed(uint id, uint) {
  ours_.remove(id);
}

}  // namespace qm
