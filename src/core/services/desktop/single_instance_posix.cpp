// The single-instance channel on Unix: plain AF_UNIX stream sockets driven by QSocketNotifier, and
// open-file-description locks (released by the kernel when their process dies, and testable without
// taking them). Nothing here links QtNetwork: the window starts without it.

#include <QtGlobal>

#ifdef Q_OS_UNIX

#include "core/services/desktop/single_instance.h"

#include "base/log.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <cerrno>
#include <coroutine>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace qm {
namespace {

using namespace std::chrono_literals;

QByteArray nativePath(const QString& path) {
  return QFile::encodeName(path);
}

QString lockPathFor(const QString& channel) {
  return channel + QStringLiteral(".lock");
}

QString actionLockPathFor(const QString& channel) {
  return channel + QStringLiteral(".action.lock");
}

// A lock file of ours: never through a symbolic link, and only a regular file this user owns.
int openLockFile(const QString& path) {
  const int fd = ::open(nativePath(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    errno = EPERM;
    return -1;
  }
  return fd;
}

bool lockExclusively(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool sockaddrFor(const QString& path, sockaddr_un& addr) {
  const QByteArray native = nativePath(path);
  if (native.isEmpty() || native.size() >= qsizetype(sizeof(addr.sun_path))) return false;
  std::memset(&addr, 0, sizeof(addr));
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, native.constData(), size_t(native.size()));
  return true;
}

// The uid and pid of the process at the other end, or uid -1.
ucred peerOf(int fd) {
  ucred cred{};
  cred.uid = uid_t(-1);
  socklen_t length = sizeof(cred);
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) cred.uid = uid_t(-1);
  return cred;
}

// Empty when `path` is a real folder of this user that nobody else can enter; else why not.
QString privateFolderProblem(const QString& path) {
  struct stat st {};
  if (::lstat(nativePath(path).constData(), &st) != 0)
    return QString::fromLocal8Bit(std::strerror(errno)).toLower();
  if (S_ISLNK(st.st_mode)) return QStringLiteral("it is a symbolic link");
  if (!S_ISDIR(st.st_mode)) return QStringLiteral("it is not a folder");
  if (st.st_uid != ::geteuid()) return QStringLiteral("it belongs to another user (uid %1)").arg(st.st_uid);
  if ((st.st_mode & 0777) != 0700)
    return QStringLiteral("its mode is %1, not 0700").arg(QString::number(st.st_mode & 0777, 8).rightJustified(4, u'0'));
  return {};
}

}  // namespace

InstanceChannel instanceChannelFor(const QString& dataDir) {
  const uid_t uid = ::geteuid();
  const QString name = instanceChannelName(QString::number(uid), dataDir);
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime)) {
    if (const QString problem = privateFolderProblem(runtime); problem.isEmpty())
      return {QDir(runtime).filePath(name), {}};
    else
      log::debug(QStringLiteral("Single instance: XDG_RUNTIME_DIR not used: ") + problem);
  }
  // Not the shared temporary folder, where another user could create our folder's name first and
  // so keep Quillmere from starting: a folder of our own in the user's cache folder, which only this
  // user can write in.
  const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  if (cache.isEmpty() || !QDir::isAbsolutePath(cache)) {
    return {std::nullopt, QStringLiteral("cannot keep the single-instance channel: no runtime or cache folder. Set "
                                         "XDG_RUNTIME_DIR to a private folder.")};
  }
  const QString folder = QDir(cache).filePath(QStringLiteral("quillmere-channel"));
  QDir().mkpath(cache);
  if (::mkdir(nativePath(folder).constData(), 0700) == 0) ::chmod(nativePath(folder).constData(), 0700);
  if (const QString problem = privateFolderProblem(folder); !problem.isEmpty()) {
    return {std::nullopt, QStringLiteral("cannot keep the single-instance channel in %1: %2. Set XDG_RUNTIME_DIR "
                                         "to a private folder, or remove %1.")
                              .arg(folder, problem)};
  }
  return {QDir(folder).filePath(name), {}};
}

bool instanceHeld(const QString& channel) {
  const int fd = ::open(nativePath(lockPathFor(channel)).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;  // never made: nobody holds it
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  const bool held = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

// ---------------------------------------------------------------------------------------------------
// The action lock

struct InstanceActionLock::State {
  int fd;
};

InstanceActionLock::InstanceActionLock(const QString& channel, std::chrono::milliseconds timeout) {
  const int fd = openLockFile(actionLockPathFor(channel));
  if (fd < 0) {
    log::debug(QStringLiteral("Single instance: no action lock at ") + actionLockPathFor(channel));
    return;
  }
  // Actions take well under a second; a bounded wait keeps a stuck holder from hanging its waiters.
  const QDeadlineTimer deadline(timeout);
  while (!lockExclusively(fd)) {
    if (deadline.hasExpired()) {
      ::close(fd);
      return;
    }
    ::usleep(10'000);
  }
  state_ = std::make_unique<State>(State{fd});
}

InstanceActionLock::~InstanceActionLock() {
  release();
}

void InstanceActionLock::release() {
  if (!state_) return;
  ::close(state_->fd);
  state_.reset();
}

// ---------------------------------------------------------------------------------------------------
// The holder's side

struct InstanceServer::Listener final : QObject {
  struct Connection {
    int fd = -1;
    pid_t pid = 0;
    QSocketNotifier* notifier = nullptr;
    QTimer* deadline = nullptr;
    QByteArray buffer;
  };

  InstanceServer* server = nullptr;
  QString path;
  int lockFd = -1;
  int fd = -1;
  QSocketNotifier* acceptor = nullptr;
  std::map<quint64, Connection> connections;
  quint64 nextId = 1;

  ~Listener() override {
    // Notifiers go before their descriptors close.
    for (auto& [id, c] : connections) {
      delete c.notifier;
      ::close(c.fd);
    }
    if (fd >= 0) {
      delete acceptor;
      ::close(fd);
      ::unlink(nativePath(path).constData());
    }
    if (lockFd >= 0) ::close(lockFd);
  }

  void listen() {
    sockaddr_un addr{};
    if (!sockaddrFor(path, addr)) {
      log::debug(QStringLiteral("Single instance: socket path too long: ") + path);
      return;
    }
    // We hold the lock, so a socket left at this name belongs to a process that is gone.
    ::unlink(addr.sun_path);
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(fd, 64) != 0) {
      log::debug(QStringLiteral("Single instance: cannot listen on ") + path + QStringLiteral(": ") +
                 QString::fromLocal8Bit(std::strerror(errno)));
      if (fd >= 0) ::close(fd);
      fd = -1;
      return;
    }
    ::chmod(addr.sun_path, 0600);
    acceptor = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(acceptor, &QSocketNotifier::activated, this, &Listener::acceptAll);
  }

  int connectionsOf(pid_t pid) const {
    int n = 0;
    for (const auto& [id, c] : connections) n += c.pid == pid ? 1 : 0;
    return n;
  }

  void acceptAll() {
    while (true) {
      const int client = ::accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (client < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
          // Out of descriptors: stop looking for a moment instead of spinning on a ready socket.
          log::debug(QStringLiteral("Single instance: cannot accept now: ") +
                     QString::fromLocal8Bit(std::strerror(errno)));
          acceptor->setEnabled(false);
          QTimer::singleShot(200, this, [this] { acceptor->setEnabled(true); });
        }
        return;
      }
      const ucred peer = peerOf(client);
      if (peer.uid != ::geteuid()) {
        log::debug(QStringLiteral("Single instance: refused a connection from uid %1").arg(qint64(peer.uid)));
        ::close(client);
        continue;
      }
      if (connections.size() >= size_t(kMaxConnections) || connectionsOf(peer.pid) >= kMaxConnectionsPerPeer) {
        log::debug(QStringLiteral("Single instance: refused a connection: too many open (process %1)").arg(peer.pid));
        const char nack = kInstanceNack;
        (void)::send(client, &nack, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        ::close(client);
        continue;
      }
      add(client, peer.pid);
    }
  }

  void add(int client, pid_t pid) {
    const quint64 id = nextId++;
    Connection& c = connections[id];
    c.fd = client;
    c.pid = pid;
    c.notifier = new QSocketNotifier(client, QSocketNotifier::Read, this);
    c.deadline = new QTimer(this);
    c.deadline->setSingleShot(true);
    connect(c.deadline, &QTimer::timeout, this, [this, id] { drop(id, QStringLiteral("no whole message in time")); });
    connect(c.notifier, &QSocketNotifier::activated, this, [this, id] { readFrom(id); });
    c.deadline->start(server->clientTimeout_);
  }

  void close(quint64 id) {
    const auto it = connections.find(id);
    if (it == connections.end()) return;
    it->second.notifier->setEnabled(false);
    it->second.notifier->deleteLater();
    it->second.deadline->stop();
    it->second.deadline->deleteLater();
    ::close(it->second.fd);
    connections.erase(it);
  }

  void answer(quint64 id, bool performed) {
    const auto it = connections.find(id);
    if (it == connections.end()) return;
    const char byte = performed ? kInstanceAck : kInstanceNack;
    (void)::send(it->second.fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    close(id);
  }

  void drop(quint64 id, const QString& why) {
    log::debug(QStringLiteral("Single instance: dropped a message: ") + why);
    answer(id, false);
  }

  void readFrom(quint64 id) {
    const auto it = connections.find(id);
    if (it == connections.end()) return;
    Connection& c = it->second;
    // Never hold more than one message's worth: a longer stream is malformed anyway.
    char chunk[4096];
    const qsizetype room = qsizetype(kMaxInstanceMessageBytes) + 8 - c.buffer.size();
    const ssize_t n = ::recv(c.fd, chunk, size_t(std::min<qsizetype>(room, qsizetype(sizeof(chunk)))), 0);
    if (n < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) close(id);
      return;
    }
    if (n == 0) {
      close(id);  // hung up before a whole message
      return;
    }
    c.buffer.append(chunk, n);
    const auto result = decodeInstanceMessage(c.buffer);
    using Status = InstanceDecodeResult::Status;
    if (result.status == Status::Incomplete) return;
    if (result.status == Status::Malformed) {
      drop(id, result.error);
      return;
    }
    // A whole message: nothing more is read, the answer comes once it has been performed.
    c.notifier->setEnabled(false);
    c.deadline->stop();
    QPointer<Listener> self(this);
    server->handle(result.message, [self, id](bool performed) {
      if (self) self->answer(id, performed);
    });
  }
};

std::unique_ptr<InstanceServer> InstanceServer::tryBecomePrimary(const QString& channel,
                                                                 std::chrono::milliseconds clientTimeout) {
  const int lockFd = openLockFile(lockPathFor(channel));
  if (lockFd >= 0 && !lockExclusively(lockFd)) {
    ::close(lockFd);
    return nullptr;
  }
  // The lock cannot be made (a read-only folder): run alone rather than not at all.
  if (lockFd < 0) log::debug(QStringLiteral("Single instance: no lock file at ") + lockPathFor(channel));
  std::unique_ptr<InstanceServer> server(new InstanceServer(channel, clientTimeout));
  server->listener_->lockFd = lockFd;
  server->listener_->listen();
  return server;
}

InstanceServer::InstanceServer(QString channel, std::chrono::milliseconds clientTimeout)
    : channel_(std::move(channel)), clientTimeout_(clientTimeout), listener_(std::make_unique<Listener>()) {
  listener_->server = this;
  listener_->path = channel_;
}

InstanceServer::~InstanceServer() = default;

bool InstanceServer::listening() const {
  return listener_->fd >= 0;
}

// ---------------------------------------------------------------------------------------------------
// The sender's side

namespace {

// Waits until `fd` is ready for `type` or the deadline passes; true when it is ready. Copyable (the
// coroutine machinery may copy it before it suspends): the notifier and timer live in shared state.
class Readiness {
 public:
  Readiness(int fd, QSocketNotifier::Type type, QDeadlineTimer deadline)
      : state_(std::make_shared<State>(fd, type)), deadline_(deadline) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiting) {
    // Resumed from the event loop, not from inside the notifier's own signal.
    auto resume = [state = state_.get(), waiting](bool ready) {
      if (state->done) return;
      state->done = true;
      state->ready = ready;
      state->notifier.setEnabled(false);
      state->timer.stop();
      QTimer::singleShot(0, [waiting] { waiting.resume(); });
    };
    QObject::connect(&state_->notifier, &QSocketNotifier::activated, [resume] { resume(true); });
    QObject::connect(&state_->timer, &QTimer::timeout, [resume] { resume(false); });
    state_->notifier.setEnabled(true);
    state_->timer.start(std::chrono::milliseconds(std::max<qint64>(1, deadline_.remainingTime())));
  }
  bool await_resume() const noexcept { return state_->ready; }

 private:
  struct State {
    State(int fd, QSocketNotifier::Type type) : notifier(fd, type) {
      notifier.setEnabled(false);
      timer.setSingleShot(true);
    }
    QSocketNotifier notifier;
    QTimer timer;
    bool ready = false;
    bool done = false;
  };
  std::shared_ptr<State> state_;
  QDeadlineTimer deadline_;
};

QCoro::Task<bool> ready(int fd, QSocketNotifier::Type type, QDeadlineTimer deadline) {
  co_return co_await Readiness(fd, type, deadline);
}

struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

QCoro::Task<ForwardResult> forwardToPrimary(QString channel, InstanceMessage message,
                                            std::chrono::milliseconds timeout) {
  const auto bytes = encodeInstanceMessage(message);
  if (!bytes) co_return ForwardResult::Refused;
  sockaddr_un addr{};
  if (!sockaddrFor(channel, addr)) co_return ForwardResult::NoAnswer;
  const QDeadlineTimer deadline(timeout);
  FdCloser socket{-1};
  while (true) {
    socket.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket.fd < 0) co_return ForwardResult::NoAnswer;
    if (::connect(socket.fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) break;
    const int error = errno;
    ::close(socket.fd);
    socket.fd = -1;
    // A full backlog is a busy holder; anything else with the lock free means nobody is there.
    if (error != EAGAIN && !instanceHeld(channel)) co_return ForwardResult::NoHolder;
    if (deadline.hasExpired()) co_return ForwardResult::NoAnswer;
    // The holder has the lock but may not listen yet.
    co_await QCoro::sleepFor(25ms);
  }
  // Never hand a request (a sign-in code, say) to another user's process.
  if (const ucred peer = peerOf(socket.fd); peer.uid != ::geteuid()) {
    log::debug(QStringLiteral("Single instance: not sending to %1, which belongs to uid %2")
                   .arg(channel)
                   .arg(qint64(peer.uid)));
    co_return ForwardResult::Untrusted;
  }
  qsizetype sent = 0;
  while (sent < bytes->size()) {
    const ssize_t n = ::send(socket.fd, bytes->constData() + sent, size_t(bytes->size() - sent), MSG_NOSIGNAL);
    if (n > 0) {
      sent += n;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!co_await ready(socket.fd, QSocketNotifier::Write, deadline)) co_return ForwardResult::NoAnswer;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // the holder hung up; its answer (a refusal) may still be there to read
    }
  }
  while (true) {
    char answer = 0;
    const ssize_t n = ::recv(socket.fd, &answer, 1, 0);
    if (n == 1) co_return answer == kInstanceAck ? ForwardResult::Delivered : ForwardResult::Refused;
    if (n == 0) co_return ForwardResult::NoAnswer;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) co_return ForwardResult::NoAnswer;
    if (!co_await ready(socket.fd, QSocketNotifier::Read, deadline)) co_return ForwardResult::NoAnswer;
  }
}

}  // namespace qm

#endif  // Q_OS_UNIX
