#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace qm {

class CloudClient;

// What the user is asked before a sign-in link they did not start here is accepted.
struct SignInConfirmation {
  QString email;         // the link's account (empty when it has none)
  QString currentEmail;  // who is signed in now, when replacing someone
  bool replacing = false;
};

struct AuthUser {
  QString id;
  QString email;
  bool operator==(const AuthUser&) const = default;
};

// Whether the cloud is configured, and who is signed in (absent when signed out or not yet known).
struct AuthStateSnapshot {
  bool configured = false;
  std::optional<AuthUser> user;
  bool operator==(const AuthStateSnapshot&) const = default;
  std::optional<QString> userId() const { return user ? std::optional<QString>(user->id) : std::nullopt; }
};

// The sign-in state every repository asks for the current user id. Without a cloud client it reports
// "not configured, signed out" (setSnapshot() lets tests publish a state). attach() follows a client:
// the snapshot becomes "configured" with the client's user, and every authentication event of the
// client (sign-in, password recovery, sign-out, refresh, user update) publishes a new snapshot.
class AuthService final : public QObject {
  Q_OBJECT
 public:
  explicit AuthService(QObject* parent = nullptr) : QObject(parent) {}

  const AuthStateSnapshot& current() const { return snapshot_; }
  std::optional<QString> currentUserId() const { return snapshot_.userId(); }

  void setSnapshot(AuthStateSnapshot snapshot) {
    if (snapshot == snapshot_) return;
    snapshot_ = std::move(snapshot);
    Q_EMIT changed(snapshot_);
  }

  // Follows `client` from now on (it must outlive this service).
  void attach(CloudClient* client);
  CloudClient* client() const { return client_; }

  // ---- Sign-in callback links. A link is accepted without asking only while a sign-in started here
  // is pending (markSignInRequested() within the last 15 minutes, or a link pasted into the manual
  // dialog) and it does not replace another signed-in user; any other link needs the confirmation
  // handler's yes. Without a handler such a link is refused.
  static constexpr int kSignInWindowSeconds = 15 * 60;
  void markSignInRequested();
  bool signInPending() const;
  using ConfirmHandler = std::function<QCoro::Task<bool>(SignInConfirmation)>;
  void setConfirmHandler(ConfirmHandler handler) { confirm_ = std::move(handler); }
  void setClock(std::function<QDateTime()> now) { now_ = std::move(now); }
  // Reads the link (the client's messages on failure: "No access_token detected.", …), asks when the
  // rule above says so, and stores the session. False when the user declined; raises on any error.
  QCoro::Task<bool> signInFromLink(QUrl link, bool pastedHere);

  // Signs out through the client (this device only); without a client does nothing. Never raises: a
  // server that cannot be reached is the client's log line.
  QCoro::Task<> signOut();

 Q_SIGNALS:
  // The watch() stream of the auth state: every new snapshot.
  void changed(const qm::AuthStateSnapshot& snapshot);

 private:
  AuthStateSnapshot snapshot_;
  CloudClient* client_ = nullptr;
  ConfirmHandler confirm_;
  std::function<QDateTime()> now_ = [] { return QDateTime::currentDateTimeUtc(); };
  std::optional<QDateTime> requestedAt_;
};

}  // namespace qm
