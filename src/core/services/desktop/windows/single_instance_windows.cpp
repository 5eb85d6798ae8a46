// The single-instance channel on Windows: a lock file in the user's temporary folder and a named
// pipe through QLocalServer restricted to the user. Compiled on Windows only.

#include "core/services/desktop/single_instance.h"

#include "base/log.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <map>

namespace qm {
namespace {

using namespace std::chrono_literals;

// The channel is a pipe name, not a path, so the lock files go in the user's temporary folder.
QString lockPathFor(const QString& channel) {
  return QDir::temp().filePath(channel + QStringLiteral(".lock"));
}

QString actionLockPathFor(const QString& channel) {
  return QDir::temp().filePath(channel + QStringLiteral(".action.lock"));
}

}  // namespace

InstanceChannel instanceChannelFor(const QString& dataDir) {
  // Named from the USERNAME environment variable and the data folder; never fails and carries no
  // error text.
  return {instanceChannelName(qEnvironmentVariable("USERNAME"), dataDir), {}};
}

// A stale time of 0 means only a dead owner makes the lock stale. Only LockFailedError counts as
// held; other errors, such as a permission problem, read as not held. A probe that gets the lock
// releases it at once.
bool instanceHeld(const QString& channel) {
  QLockFile probe(lockPathFor(channel));
  probe.setStaleLockTime(0);
  if (!probe.tryLock(0)) return probe.error() == QLockFile::LockFailedError;
  probe.unlock();
  return false;
}

struct InstanceActionLock::State {
  QLockFile file;
  explicit State(const QString& path) : file(path) {}
};

InstanceActionLock::InstanceActionLock(const QString& channel, std::chrono::milliseconds timeout) {
  auto state = std::make_unique<State>(actionLockPathFor(channel));
  state->file.setStaleLockTime(0);
  // A lock that is not gained within the timeout leaves state_ null, so the lock reports that it
  // is not held.
  if (state->file.tryLock(int(timeout.count()))) state_ = std::move(state);
}

InstanceActionLock::~InstanceActionLock() {
  release();
}

void InstanceActionLock::release() {
  // Destroying the QLockFile unlocks and removes it.
  state_.reset();
}

struct InstanceServer::Listener final : QObject {
  InstanceServer* server = nullptr;
  std::unique_ptr<QLockFile> lock;
  QLocalServer* local = nullptr;
  // Holds the sockets still being served; only the keys are used, and the int values are never
  // read.
  std::map<QLocalSocket*, int> open;

  void listen(const QString& name) {
    local = new QLocalServer(this);
    // Restricts the pipe to the current user. The backlog is capped at kMaxConnections.
    local->setSocketOptions(QLocalServer::UserAccessOption);
    local->setMaxPendingConnections(kMaxConnections);
    connect(local, &QLocalServer::newConnection, this, &Listener::acceptAll);
    if (!local->listen(name))
      log::debug(QStringLiteral("Single instance: cannot listen on ") + name + QStringLiteral(": ") +
                 local->errorString());
  }

  void acceptAll() {
    while (QLocalSocket* socket = local->nextPendingConnection()) {
      // Past the cap, the client gets a refusal byte straight away rather than waiting for its
      // deadline.
      if (int(open.size()) >= kMaxConnections) {
        log::debug(QStringLiteral("Single instance: refused a connection: too many open"));
        socket->write(QByteArray(1, kInstanceNack));
        socket->flush();
        socket->disconnectFromServer();
        socket->deleteLater();
        continue;
      }
      serve(socket);
    }
  }

  void finish(QLocalSocket* socket, bool performed) {
    // erase returns 0 for a socket that was already finished or destroyed, so each socket is
    // answered at most once.
    if (!open.erase(socket)) return;
    socket->write(QByteArray(1, performed ? kInstanceAck : kInstanceNack));
    socket->flush();
    socket->disconnectFromServer();
    socket->deleteLater();
  }

  void serve(QLocalSocket* socket) {
    socket->setParent(this);
    open[socket] = 0;
    // Freed through the destroyed handler below. The timer is a child of the socket, so it dies
    // with it.
    auto* buffer = new QByteArray;
    auto* deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    connect(socket, &QObject::destroyed, this, [this, buffer, socket] {
      delete buffer;
      open.erase(socket);
    });
    connect(deadline, &QTimer::timeout, this, [this, socket] {
      log::debug(QStringLiteral("Single instance: dropped a message: no whole message in time"));
      finish(socket, false);
    });
    // A socket whose client hangs up is deleted; its destroyed handler then removes it from
    // `open`, and a late answer from handle sees the QPointer as null.
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer, deadline] {
      // The timer stops once a message is whole or has been dropped, so any later data is ignored.
      if (!deadline->isActive()) return;
      *buffer += socket->read(qint64(kMaxInstanceMessageBytes) + 8 - buffer->size());
      const auto result = decodeInstanceMessage(*buffer);
      using Status = InstanceDecodeResult::Status;
      // An incomplete message with bytes still waiting means the cap was reached, so it is dropped
      // as too long.
      if (result.status == Status::Incomplete && socket->bytesAvailable() == 0) return;
      deadline->stop();
      if (result.status != Status::Complete) {
        log::debug(QStringLiteral("Single instance: dropped a message: ") +
                   (result.status == Status::Malformed ? result.error : QStringLiteral("too long")));
        finish(socket, false);
        return;
      }
      QPointer<QLocalSocket> guarded(socket);
      QPointer<Listener> self(this);
      server->handle(result.message, [self, guarded](bool performed) {
        if (self && guarded) self->finish(guarded, performed);
      });
    });
    deadline->start(server->clientTimeout_);
    // Data that arrived before the handlers were connected would not raise readyRead again, so the
    // signal is emitted by hand.
    if (socket->bytesAvailable() > 0) Q_EMIT socket->readyRead();
  }
};

std::unique_ptr<InstanceServer> InstanceServer::tryBecomePrimary(const QString& channel,
                                                                 std::chrono::milliseconds clientTimeout) {
  auto lock = std::make_unique<QLockFile>(lockPathFor(channel));
  // Only a dead holder makes a lock stale: a primary may run for weeks.
  lock->setStaleLockTime(0);
  // A wait of 0 means no waiting. Only LockFailedError means another instance holds the lock. Any
  // other failure, such as an unwritable folder, runs this instance without a lock rather than not
  // at all.
  if (!lock->tryLock(0)) {
    if (lock->error() == QLockFile::LockFailedError) return nullptr;
    log::debug(QStringLiteral("Single instance: no lock file at ") + lockPathFor(channel));
  }
  std::unique_ptr<InstanceServer> server(new InstanceServer(channel, clientTimeout));
  server->listener_->lock = std::move(lock);
  QLocalServer::removeServer(channel);
  server->listener_->listen(channel);
  return server;
}

InstanceServer::InstanceServer(QString channel, std::chrono::milliseconds clientTimeout)
    : channel_(std::move(channel)), clientTimeout_(clientTimeout), listener_(std::make_unique<Listener>()) {
  listener_->server = this;
}

InstanceServer::~InstanceServer() = default;

bool InstanceServer::listening() const {
  // False when listen failed, even though the server object still exists.
  return listener_->local && listener_->local->isListening();
}

QCoro::Task<ForwardResult> forwardToPrimary(QString channel, InstanceMessage message,
                                            std::chrono::milliseconds timeout) {
  const auto bytes = encodeInstanceMessage(message);
  // A message that cannot be encoded is refused without any connection attempt.
  if (!bytes) co_return ForwardResult::Refused;
  const QDeadlineTimer deadline(timeout);
  QLocalSocket socket;
  while (true) {
    socket.connectToServer(channel);
    // Each attempt waits at most 100 ms, or less when the deadline is nearer, and at least 1 ms.
    if (socket.waitForConnected(int(std::min<qint64>(100, std::max<qint64>(1, deadline.remainingTime()))))) break;
    socket.abort();
    // A failed connection while the lock is free means no holder. While the lock is held, the loop
    // retries every 25 ms until the deadline passes.
    if (!instanceHeld(channel)) co_return ForwardResult::NoHolder;
    if (deadline.hasExpired()) co_return ForwardResult::NoAnswer;
    co_await QCoro::sleepFor(25ms);
  }
  socket.write(*bytes);
  socket.flush();
  // Waits for the single answer byte in blocking steps of at most 50 ms, with a 1 ms sleep between
  // them that lets the event loop run. It stops early if the holder disconnects.
  while (socket.bytesAvailable() < 1) {
    if (deadline.hasExpired() || socket.state() != QLocalSocket::ConnectedState) break;
    socket.waitForReadyRead(int(std::min<qint64>(50, std::max<qint64>(1, deadline.remainingTime()))));
    co_await QCoro::sleepFor(1ms);
  }
  const QByteArray answer = socket.read(1);
  socket.abort();
  // No byte means no answer; any byte other than kInstanceAck counts as a refusal.
  if (answer.isEmpty()) co_return ForwardResult::NoAnswer;
  co_return answer.at(0) == kInstanceAck ? ForwardResult::Delivered : ForwardResult::Refused;
}

}  // namespace qm
