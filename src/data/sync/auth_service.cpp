/*
 * Holds the sign-in state and decides which sign-in callback links are taken. attach() ties the
 * snapshot to a CloudClient's auth events. beginSignIn() makes random states that are each used
 * once, and takeState() spends one when a link comes in. signInFromLink() reads the link and asks
 * the confirm handler unless the link carries a fresh state from here and keeps the signed-in
 * user; then it adopts the session. classifySignInFailure() maps whatever that raised onto a
 * SignInFailureKind.
 */
#include "data/sync/auth_service.h"

#include "base/log.h"
#include "data/sync/cloud_client.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QUrlQuery>

#include <algorithm>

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
  // The client may call this listener after the service is destroyed; the QPointer turns such
  // calls into no-ops.
  QPointer<AuthService> self(this);
  client->setAuthListener([self](AuthEvent, const std::optional<CloudUser>& user) {
    // A password recovery is a sign-in like any other here.
    if (self) self->setSnapshot(AuthStateSnapshot{true, toAuthUser(user)});
  });
  // Publishes at once, so a client that already holds a session reports its user without waiting
  // for an event. A null client leaves the snapshot as it was.
  setSnapshot(AuthStateSnapshot{true, toAuthUser(client->currentUser())});
}

namespace {

// beginSignIn() drops the oldest state beyond this, so a fifth press of Log in voids the first
// page.
constexpr int kMaxPendingStates = 4;

// Equal without an early exit, so the time taken says nothing of how much of a guess was right.
bool sameSecret(const QByteArray& given, const QByteArray& kept) {
  // A length mismatch is noted up front, but the loop still runs over the whole kept value,
  // padding a short guess with zero bytes.
  unsigned diff = given.size() == kept.size() ? 0u : 1u;
  for (qsizetype i = 0; i < kept.size(); ++i) {
    diff |= unsigned(uchar(kept[i]) ^ uchar(i < given.size() ? given[i] : 0));
  }
  return diff == 0;
}

}  // namespace

// Checks run in order and the first match wins: expired code, then a "No … detected." message,
// then link error parameters (status 0 with a code), then token rejection, then offline (status 0,
// no code), else server with its status. A null error, or anything other than a CloudError or
// std::invalid_argument, gives other.
SignInFailure classifySignInFailure(std::exception_ptr error, const QUrl& link) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const CloudError& e) {
    const QString& code = e.code();
    if (code == QLatin1String("otp_expired")) return {SignInFailureKind::expired, 0};
    const QString message = e.message();
    if (message.startsWith(QLatin1String("No ")) && message.endsWith(QLatin1String(" detected."))) {
      const QString text = link.toString(QUrl::FullyEncoded);
      const bool codeOnly = text.contains(QLatin1String("code=")) && !text.contains(QLatin1String("access_token="));
      return {codeOnly ? SignInFailureKind::codeLink : SignInFailureKind::incomplete, 0};
    }
    // The error parameters of a callback link ("access_denied", "bad_oauth_state", "signup_disabled", …).
    if (e.status() == 0 && !code.isEmpty()) return {SignInFailureKind::denied, 0};
    static const QStringList tokenCodes{QStringLiteral("bad_jwt"), QStringLiteral("user_not_found"),
                                        QStringLiteral("session_not_found"), QStringLiteral("PGRST301"),
                                        QStringLiteral("PGRST303")};
    if (e.status() == 401 || e.status() == 403 || tokenCodes.contains(code)) return {SignInFailureKind::rejected, 0};
    if (e.status() == 0) return {SignInFailureKind::offline, 0};
    return {SignInFailureKind::server, e.status()};
  } catch (const std::invalid_argument&) {
    return {SignInFailureKind::notALink, 0};
  } catch (...) {
  }
  return {SignInFailureKind::other, 0};
}

QString AuthService::beginSignIn() {
  QByteArray bytes(32, Qt::Uninitialized);
  // 32 bytes are filled as 8 32-bit words, and base64url without padding turns them into 43
  // characters.
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
  const QByteArray state = bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  states_.append(PendingState{state, now_()});
  while (states_.size() > kMaxPendingStates) states_.removeFirst();
  return QString::fromLatin1(state);
}

bool AuthService::signInPending() const {
  const QDateTime now = now_();
  // A state dated after now (the clock stepped back) does not count as pending.
  return std::any_of(states_.begin(), states_.end(), [&now](const PendingState& p) {
    const qint64 age = p.madeAt.secsTo(now);
    return age >= 0 && age <= kSignInWindowSeconds;
  });
}

bool AuthService::takeState(const QString& state) {
  const QDateTime now = now_();
  states_.removeIf([&now](const PendingState& p) {
    const qint64 age = p.madeAt.secsTo(now);
    return age < 0 || age > kSignInWindowSeconds;
  });
  const QByteArray given = state.toLatin1();
  int found = -1;
  // Every kept state is compared, whatever matched.
  for (int i = 0; i < states_.size(); ++i) {
    // An empty given state never matches. When states repeat, the last match is the one removed.
    if (sameSecret(given, states_[i].state) && !given.isEmpty()) found = i;
  }
  if (found < 0) return false;
  states_.removeAt(found);
  return true;
}

QCoro::Task<bool> AuthService::signInFromLink(QUrl link) {
  if (!client_) throw CloudError(QStringLiteral("Supabase not configured."));
  QPointer<AuthService> self(this);
  CloudClient* client = client_;
  // The state is used up by this link whatever follows: a link that fails needs a new Log in.
  const bool askedHere = takeState(QUrlQuery(link).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded));
  LinkSession session = co_await client->readLink(std::move(link));
  // Each await can outlast the service. If it is gone afterwards, the sign-in ends as false
  // without touching any member.
  if (!self) co_return false;
  const std::optional<CloudUser> current = client->currentUser();
  const bool replacing = current && current->id != session.user.id;
  // A link for the same or no signed-in user that carries a fresh state goes straight through; any
  // other link needs a yes.
  if (replacing || !askedHere) {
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
  // Signed in: the other pages opened by Log in have nothing left to do.
  if (self) states_.clear();
  co_return true;
}

QCoro::Task<> AuthService::signOut() {
  if (!client_) co_return;
  try {
    // Failures are logged, not raised, so callers can await this without handling errors.
    co_await client_->signOut();
  } catch (const std::exception& e) {
    log::debug(QStringLiteral("Sign-out failed: ") + QString::fromUtf8(e.what()));
  }
}

}  // namespace qm
