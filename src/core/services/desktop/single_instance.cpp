#include "core/services/desktop/single_instance.h"

#include "base/log.h"
#include "core/deep_links.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QTimer>

#include <qcoro/qcorolocalsocket.h>
#include <qcoro/qcorotimer.h>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace qm {
namespace {

QString lockPathFor(const QString& channel) {
  if (QDir::isAbsolutePath(channel)) return channel + QStringLiteral(".lock");
  return QDir::temp().filePath(channel + QStringLiteral(".lock"));
}

void drop(QLocalSocket* socket, const QString& why) {
  log::debug(QStringLiteral("Single instance: dropped a message: ") + why);
  if (socket->state() == QLocalSocket::ConnectedState) {
    socket->write(QByteArray(1, kInstanceNack));
    socket->flush();
    socket->disconnectFromServer();
  }
  socket->deleteLater();
}

}  // namespace

QString instanceChannelFor(const QString& dataDir) {
#ifdef Q_OS_UNIX
  const QString name = instanceChannelName(QString::number(::getuid()), dataDir);
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  const QString dir =
      !runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir() ? runtime : QDir::tempPath();
  return QDir(dir).filePath(name);
#else
  return instanceChannelName(qEnvironmentVariable("USERNAME"), dataDir);
#endif
}

std::unique_ptr<InstanceServer> InstanceServer::tryBecomePrimary(const QString& channel,
                                                                 std::chrono::milliseconds clientTimeout) {
  auto lock = std::make_unique<QLockFile>(lockPathFor(channel));
  // Only a dead holder makes a lock stale: a primary may run for weeks.
  lock->setStaleLockTime(0);
  if (!lock->tryLock(0)) {
    if (lock->error() == QLockFile::LockFailedError) return nullptr;
    // The lock cannot be made (a read-only folder): run alone rather than not at all.
    log::debug(QStringLiteral("Single instance: no lock file at ") + lockPathFor(channel));
  }
  return std::unique_ptr<InstanceServer>(new InstanceServer(channel, std::move(lock), clientTimeout));
}

InstanceServer::InstanceServer(QString channel, std::unique_ptr<QLockFile> lock,
                               std::chrono::milliseconds clientTimeout)
    : channel_(std::move(channel)),
      lock_(std::move(lock)),
      clientTimeout_(clientTimeout),
      server_(new QLocalServer(this)) {
  // We hold the lock, so a socket left at this name belongs to a process that is gone.
  QLocalServer::removeServer(channel_);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, &InstanceServer::accept);
  if (!server_->listen(channel_))
    log::debug(QStringLiteral("Single instance: cannot listen on ") + channel_ + QStringLiteral(": ") +
               server_->errorString());
}

InstanceServer::~InstanceServer() {
  server_->close();
}

bool InstanceServer::listening() const {
  return server_->isListening();
}

void InstanceServer::feed(CommandLineLinkSource& links) {
  connect(this, &InstanceServer::linkReceived, &links, &CommandLineLinkSource::deliver);
}

void InstanceServer::accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) serve(socket);
}

void InstanceServer::serve(QLocalSocket* socket) {
  socket->setParent(this);
  auto* buffer = new QByteArray;
  auto* deadline = new QTimer(socket);
  deadline->setSingleShot(true);
  connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
  connect(deadline, &QTimer::timeout, socket, [socket] { drop(socket, QStringLiteral("no whole message in time")); });
  connect(socket, &QLocalSocket::disconnected, socket, [socket, deadline] {
    deadline->stop();
    socket->deleteLater();
  });
  connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer, deadline] {
    if (!deadline->isActive()) return;  // answered or dropped already
    // Never hold more than one message's worth: a longer stream is malformed anyway.
    *buffer += socket->read(qint64(kMaxInstanceMessageBytes) + 8 - buffer->size());
    const auto result = decodeInstanceMessage(*buffer);
    using Status = InstanceDecodeResult::Status;
    if (result.status == Status::Incomplete && socket->bytesAvailable() == 0) return;
    deadline->stop();
    if (result.status != Status::Complete) {
      drop(socket, result.status == Status::Malformed ? result.error : QStringLiteral("too long"));
      return;
    }
    socket->write(QByteArray(1, kInstanceAck));
    socket->flush();
    socket->disconnectFromServer();
    dispatch(result.message);
  });
  deadline->start(clientTimeout_);
  // Bytes may have arrived before the handlers were connected.
  if (socket->bytesAvailable() > 0) Q_EMIT socket->readyRead();
}

void InstanceServer::dispatch(const InstanceMessage& message) {
  switch (message.kind) {
    case InstanceMessageKind::Show:
      Q_EMIT showRequested();
      break;
    case InstanceMessageKind::Link:
      if (const auto link = instanceLink(message.payload)) Q_EMIT linkReceived(*link);
      break;
    case InstanceMessageKind::QuickAdd:
      Q_EMIT quickAddRequested();
      break;
    case InstanceMessageKind::WidgetAction:
      Q_EMIT widgetActionReceived(message.payload);
      break;
  }
}

QCoro::Task<ForwardResult> forwardToPrimary(QString channel, InstanceMessage message,
                                            std::chrono::milliseconds timeout) {
  const auto bytes = encodeInstanceMessage(message);
  if (!bytes) co_return ForwardResult::Refused;
  const QDeadlineTimer deadline(timeout);
  QLocalSocket socket;
  while (true) {
    socket.connectToServer(channel);
    const bool connected = co_await qCoro(socket).waitForConnected(
        std::chrono::milliseconds(std::max<qint64>(1, deadline.remainingTime())));
    if (connected) break;
    socket.abort();
    if (deadline.hasExpired()) co_return ForwardResult::NoAnswer;
    // The primary holds the lock but may not listen yet.
    co_await QCoro::sleepFor(std::chrono::milliseconds(50));
  }
  socket.write(*bytes);
  const QByteArray answer =
      co_await qCoro(socket).read(1, std::chrono::milliseconds(std::max<qint64>(1, deadline.remainingTime())));
  socket.abort();
  if (answer.isEmpty()) co_return ForwardResult::NoAnswer;
  co_return answer.at(0) == kInstanceAck ? ForwardResult::Delivered : ForwardResult::Refused;
}

}  // namespace qm
