#pragma once

// One Quillmere window per user and data folder, and the channel later launches reach it by.
//
// Roles:
// - The primary is the window process. It holds the channel's lock for its whole life and listens on
//   a local socket only its user can reach (a private folder, and the peer's uid checked on every
//   connection, in both directions).
// - A later launch of the window, a link, `widget …` or `--quick-add` forwards its request to the
//   primary as one length-prefixed, typed, size-capped message (instance_message.h) and waits for the
//   one-byte answer. The answer comes once the request has been performed (a widget action has run,
//   the window or card is up), so an acknowledged request is never lost; a primary still starting
//   holds requests until open() and is waited for a bounded time.
// - Short-lived processes never take the primary role. With no primary, `widget …` acts on the
//   store itself under the action lock, which serialises such actions among themselves and with a
//   window's start (the window passes the lock before it restores its timer). A standalone quick-add
//   card takes its own card channel, which answers quick-add requests (raising the card) and refuses
//   the rest.
// - Locks belong to open files and die with their process: nothing is left behind by a crash, and a
//   stale socket is replaced by the next primary.
//
// Typical start:
//   const auto channel = instanceChannelFor(dataDir);  // absent: channel.error says why
//   auto server = InstanceServer::tryBecomePrimary(*channel.path);
//   if (!server) return forward…;
//   connect handlers, then server->open();

#include "core/services/instance_message.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qm {

class CommandLineLinkSource;

struct InstanceChannel {
  std::optional<QString> path;  // absent when no private place for it exists
  QString error;                // then: why, for the user
};

// The channel of the current user's Quillmere on `dataDir`. On Unix a socket path in
// $XDG_RUNTIME_DIR when it is set and private, else in the folder "quillmere-channel" of the user's
// cache folder ($XDG_CACHE_HOME or ~/.cache; never the shared temporary folder, where another user
// could take the name first), created 0700 and used only while it is a real folder owned by this user
// with mode 0700; elsewhere a pipe name.
InstanceChannel instanceChannelFor(const QString& dataDir);

// The channel of a standalone quick-add card beside `channel`.
QString cardChannelFor(const QString& channel);

// Whether some live process holds `channel` (as primary or card holder); never takes the lock.
bool instanceHeld(const QString& channel);

// The lock that serialises actions performed on the store without a primary. Held while alive.
class InstanceActionLock final {
 public:
  // Waits up to `timeout` for the lock; check held() afterwards.
  explicit InstanceActionLock(const QString& channel, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  ~InstanceActionLock();
  InstanceActionLock(const InstanceActionLock&) = delete;
  InstanceActionLock& operator=(const InstanceActionLock&) = delete;
  bool held() const { return state_ != nullptr; }
  void release();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

class InstanceServer final : public QObject {
  Q_OBJECT
 public:
  // Performs a widget action; true once done, false when it was refused.
  using WidgetActionHandler = std::function<QCoro::Task<bool>(QString uri)>;

  // Becomes the holder of `channel`, or returns null while another live process is. A client that
  // has not sent a whole message within `clientTimeout` is dropped.
  static std::unique_ptr<InstanceServer> tryBecomePrimary(
      const QString& channel, std::chrono::milliseconds clientTimeout = std::chrono::seconds(5));
  ~InstanceServer() override;

  // False when the socket could not be opened (the process still runs alone, unreachable).
  bool listening() const;
  const QString& channel() const { return channel_; }

  // Delivers every forwarded link to `links` (its later-links stream). Call once.
  void feed(CommandLineLinkSource& links);
  void setWidgetActionHandler(WidgetActionHandler handler);

  // Requests received so far were held; from now on each is performed as it comes. A kind with no
  // receiver (no handler or no connected signal) is refused, never acknowledged and dropped.
  void open();

  // Limits that keep one misbehaving peer from taking the channel from the others.
  static constexpr int kMaxConnections = 64;
  static constexpr int kMaxConnectionsPerPeer = 8;

 Q_SIGNALS:
  // Each forwarded request; the shell brings the window to the front for every one of them.
  void showRequested();
  void linkReceived(const QUrl& link);
  void quickAddRequested();

 private:
  // The platform's side: the lock, the socket and its connections.
  struct Listener;
  friend struct Listener;
  InstanceServer(QString channel, std::chrono::milliseconds clientTimeout);
  // A whole message from a trusted peer; `answer` is called once with whether it was performed.
  void handle(const InstanceMessage& message, std::function<void(bool)> answer);
  void perform(const InstanceMessage& message, const std::function<void(bool)>& answer);
  bool receives(InstanceMessageKind kind) const;

  QString channel_;
  std::chrono::milliseconds clientTimeout_;
  std::unique_ptr<Listener> listener_;
  WidgetActionHandler widgetAction_;
  bool open_ = false;
  std::vector<std::pair<InstanceMessage, std::function<void(bool)>>> held_;
};

enum class ForwardResult {
  Delivered,  // the holder performed the request
  Refused,    // the holder refused it (or it could not be encoded)
  NoAnswer,   // a holder exists but did not answer in time
  NoHolder,   // nobody holds the channel (the caller may take the role itself)
  Untrusted,  // the socket belongs to another user: nothing was sent
};

// Sends `message` to the holder of `channel` and waits for its answer. While a holder is still
// starting (the lock is held but the socket not yet open) the connection is retried until `timeout`.
QCoro::Task<ForwardResult> forwardToPrimary(QString channel, InstanceMessage message,
                                            std::chrono::milliseconds timeout = std::chrono::seconds(10));

// The line a launcher prints for a result other than Delivered.
QString forwardFailureText(ForwardResult result);

}  // namespace qm
