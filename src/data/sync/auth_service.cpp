#include "data/sync/auth_service.h"

#include "base/log.h"
#include "data/sync/cloud_client.h"

#include <QPointer>

namespace qm {

namespace {

std::optional<AuthUser> toAuthUser(const std::optional<CloudUser>& user) {
  if (!user) return std::nullopt;
  return AuthUser{user->id, user->email};
}

}  // namespace

void AuthService::attach(CloudClient* client) {
  client_ = client;
  if (!client) return;
  QPointer<AuthService> self(this);
  client->setAuthListener([self](AuthEvent, const std::optional<CloudUser>& user) {
    // A password recovery is a sign-in like any other here.
    if (self) self->setSnapshot(AuthStateSnapshot{true, toAuthUser(user)});
  });
  setSnapshot(AuthStateSnapshot{true, toAuthUser(client->currentUser())});
}

void AuthService::markSignInRequested() {
  requestedAt_ = now_();
}

bool AuthService::signInPending() const {
  if (!requestedAt_) return false;
  const qint64 age = requestedAt_->secsTo(now_());
  return age >= 0 && age <= kSignInWindowSeconds;
}

QCoro::Task<bool> AuthService::signInFromLink(QUrl link, bool pastedHere) {
  if (!client_) throw CloudError(QStringLiteral("Supabase not configured."));
  QPointer<AuthService> self(this);
  CloudClient* client = client_;
  LinkSession session = co_await client->readLink(std::move(link));
  if (!self) co_return false;
  const std::optional<CloudUser> current = client->currentUser();
  const bool replacing = current && current->id != session.user.id;
  if (replacing || !(pastedHere || signInPending())) {
    if (!confirm_) throw CloudError(QStringLiteral("A sign-in link that was not asked for here needs confirmation."));
    // Built before the await: GCC 12 mishandles temporaries of a conditional inside co_await.
    SignInConfirmation question;
    question.email = session.user.email;
    if (current) question.currentEmail = current->email;
    question.replacing = replacing;
    auto asking = confirm_(std::move(question));
    const bool yes = co_await std::move(asking);
    if (!self) co_return false;
    if (!yes) {
      log::debug(QStringLiteral("Sign-in link declined."));
      co_return false;
    }
  }
  co_await client->adoptLinkSession(std::move(session));
  if (self) requestedAt_.reset();
  co_return true;
}

QCoro::Task<> AuthService::signOut() {
  if (!client_) co_return;
  try {
    co_await client_->signOut();
  } catch (const std::exception& e) {
    log::debug(QStringLiteral("Sign-out failed: ") + QString::fromUtf8(e.what()));
  }
}

}  // namespace qm
