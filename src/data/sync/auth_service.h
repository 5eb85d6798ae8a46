#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace qm {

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

// The sign-in state every repository asks for the current user id. Until a cloud client is wired
// in, it reports "not configured, signed out"; setSnapshot() is how the cloud layer (and tests)
// publish a sign-in or sign-out.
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

 Q_SIGNALS:
  // The watch() stream of the auth state: every new snapshot.
  void changed(const qm::AuthStateSnapshot& snapshot);

 private:
  AuthStateSnapshot snapshot_;
};

}  // namespace qm
