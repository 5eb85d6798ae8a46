#pragma once

// One Quillmere per user and data folder. The first process becomes the primary: it holds a lock file
// and listens on a local socket that only its user can reach. A later launch finds the lock held,
// forwards its request (show, a link, quick add, a widget action) as one length-prefixed, typed,
// size-capped message, waits for the acknowledgement and exits. A lock or socket left behind by a
// crash is cleared by the next start.
//
// Typical start:
//   const QString channel = instanceChannelFor(dataDir);
//   auto server = InstanceServer::tryBecomePrimary(channel);
//   if (!server) return runToCompletion(forwardToPrimary(channel, message)) == ForwardResult::Delivered ? 0 : 1;
//   server->feed(links);  // links reach the link source's later-links stream

#include "core/services/instance_message.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

namespace qm {

class CommandLineLinkSource;

// The channel of the current user's Quillmere on `dataDir`: on Unix a socket path in $XDG_RUNTIME_DIR
// (else the temporary folder), elsewhere a pipe name.
QString instanceChannelFor(const QString& dataDir);

class InstanceServer final : public QObject {
  Q_OBJECT
 public:
  // Becomes the primary for `channel`, or returns null while another live process is. A client that
  // has not sent a whole message within `clientTimeout` is dropped.
  static std::unique_ptr<InstanceServer> tryBecomePrimary(
      const QString& channel, std::chrono::milliseconds clientTimeout = std::chrono::seconds(5));
  ~InstanceServer() override;

  // False when the socket could not be opened (the process still runs alone, unreachable).
  bool listening() const;
  const QString& channel() const { return channel_; }

  // Delivers every forwarded link to `links` (its later-links stream). Call once.
  void feed(CommandLineLinkSource& links);

 Q_SIGNALS:
  // Each forwarded request; the shell brings the window to the front for every one of them.
  void showRequested();
  void linkReceived(const QUrl& link);
  void quickAddRequested();
  void widgetActionReceived(const QString& uri);

 private:
  InstanceServer(QString channel, std::unique_ptr<QLockFile> lock, std::chrono::milliseconds clientTimeout);
  void accept();
  void serve(QLocalSocket* socket);
  void dispatch(const InstanceMessage& message);

  QString channel_;
  std::unique_ptr<QLockFile> lock_;
  std::chrono::milliseconds clientTimeout_;
  QLocalServer* server_;
};

enum class ForwardResult {
  Delivered,  // the primary took the message
  Refused,    // the primary dropped it (or it could not be encoded)
  NoAnswer,   // no primary answered in time
};

// Sends `message` to the primary of `channel` and waits for its answer. While the primary is still
// starting (the lock is held but the socket not yet open) the connection is retried until `timeout`.
QCoro::Task<ForwardResult> forwardToPrimary(QString channel, InstanceMessage message,
                                            std::chrono::milliseconds timeout = std::chrono::seconds(3));

}  // namespace qm
