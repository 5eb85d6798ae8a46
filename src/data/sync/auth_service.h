#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <exception>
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

// Why a sign-in link failed, for words in the user's language (never the server's or the system's
// text, which may be in another language or carry details nobody needs).
enum class SignInFailureKind {
  expired,     // the emailed link was used already or is too old ("otp_expired")
  denied,      // the sign-in was refused or cancelled at the provider or page ("access_denied", …)
  codeLink,    // a "?code=" link (another sign-in flow), which carries no session
  incomplete,  // a part of the session is missing from the link (cut short when copied)
  notALink,    // pasted text that is no link at all
  rejected,    // the server did not accept the link's token
  offline,     // the server could not be reached
  server,      // the server answered with an error status (`status`)
  other,
};
struct SignInFailure {
  SignInFailureKind kind = SignInFailureKind::other;
  int status = 0;
  bool operator==(const SignInFailure&) const = default;
};
// The kind of what signing in from `link` raised.
SignInFailure classifySignInFailure(std::exception_ptr error, const QUrl& link);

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

  // ---- Sign-in callback links. beginSignIn() ("Log in" pressed here) makes a random state that the
  // sign-in page carries through Auth's redirect ("quillmere://login-callback?state=…"). A link is
  // taken without asking only when it carries a state made here in the last 15 minutes (each state is
  // used once, compared in constant time, and kept in memory only) and it does not replace another
  // signed-in user; any other link, pasted or opened, needs the confirmation handler's yes. Without a
  // handler such a link is refused.
  static constexpr int kSignInWindowSeconds = 15 * 60;
  // The new state (URL-safe, 43 characters). A few recent ones stay valid, so pressing Log in twice
  // does not void the first page.
  QString beginSignIn();
  bool signInPending() const;
  using ConfirmHandler = std::function<QCoro::Task<bool>(SignInConfirmation)>;
  void setConfirmHandler(ConfirmHandler handler) { confirm_ = std::move(handler); }
  void setClock(std::function<QDateTime()> now) { now_ = std::move(now); }
  // Reads the link (the client's messages on failure: "No access_token detected.", …), asks when the
  // rule above says so, and stores the session. False when the user declined; raises on any error.
  QCoro::Task<bool> signInFromLink(QUrl link);

  // The router reports a link that failed; linkFailed() tells whoever shows it.
  void announceLinkFailure(SignInFailure failure) { Q_EMIT linkFailed(failure); }

  // Signs out through the client (this device only); without a client does nothing. Never raises: a
  // server that cannot be reached is the client's log line.
  QCoro::Task<> signOut();

 Q_SIGNALS:
  // The watch() stream of the auth state: every new snapshot.
  void changed(const qm::AuthStateSnapshot& snapshot);
  // A sign-in link opened from outside (not pasted here) failed.
  void linkFailed(const qm::SignInFailure& failure);

 private:
  AuthStateSnapshot snapshot_;
  CloudClient* client_ = nullptr;
  ConfirmHandler confirm_;
  std::function<QDateTime()> now_ = [] { return QDateTime::currentDateTimeUtc(); };
  struct PendingState {
    QByteArray state;
    QDateTime madeAt;
  };
  QList<PendingState> states_;
  // Forgets expired states; true when `state` matched one that was still valid (which is then gone).
  bool takeState(const QString& state);
};

}  // namespace qm
