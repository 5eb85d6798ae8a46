/*
 * Keeps the signed-in user's leaderboard as an asynchronous value built from four cloud
 * procedures, with one cached slot per user that stays fresh for kCacheSeconds. ensure() and
 * read() check fresh() first and call start() only when no fetch runs. start() takes a new
 * generation and detaches fetch(), which drops its result if the notifier is gone or generation_
 * has moved on. A change of user and invalidate() also bump generation_, so a late result from an
 * older user or request is never published. Each fetch ends by emitting settled, which read()
 * awaits.
 */
#include "features/history/leaderboard_provider.h"

#include "base/async.h"
#include "base/clock.h"
#include "base/log.h"
#include "core/registry.h"
#include "data/sync/auth_service.h"
#include "data/sync/cloud_client.h"

#include <QJsonObject>

#include <qcoro/qcorosignal.h>

#include <chrono>

namespace qm::history {
namespace {

// A fetch that never settles (a server that keeps the connection open past the client's own
// timeouts) must not hold a reader for ever.
constexpr auto kReadTimeout = std::chrono::seconds(90);

}  // namespace

// userId_ starts at the current user, so a later changed() that leaves the user as it was is
// ignored.
LeaderboardNotifier::LeaderboardNotifier(AuthService& auth, const Clock& clock, QObject* parent)
    : QObject(parent), auth_(auth), clock_(clock), userId_(auth.currentUserId()) {
  connect(&auth_, &AuthService::changed, this, &LeaderboardNotifier::onAuthChanged);
}

void LeaderboardNotifier::setState(AsyncValue<LeaderboardSnapshot> next) {
  state_ = std::move(next);
  Q_EMIT changed();
}

void LeaderboardNotifier::onAuthChanged() {
  const std::optional<QString> now = auth_.currentUserId();
  if (now == userId_) return;
  // Another account (or none): the previous user's board must never show, nor arrive late.
  userId_ = now;
  cache_.reset();
  // The bump makes a running fetch for the old user discard its result when it returns; clearing
  // fetching_ lets start() run at once.
  ++generation_;
  fetching_ = false;
  if (demanded_) {
    start();
  } else {
    // Loading with no data, so the old user's board is not left on screen while nobody asks for a
    // new one.
    setState(AsyncValue<LeaderboardSnapshot>::loading());
  }
}

std::optional<LeaderboardSnapshot> LeaderboardNotifier::fresh() const {
  // Only a slot for the user now signed in counts; when signed out nothing is fresh.
  if (!cache_ || !userId_ || cache_->userId != *userId_) return std::nullopt;
  const qint64 age = cache_->snapshot.fetchedAt.secsTo(clock_.now());
  // A negative age (the clock went back) counts as stale. Example: fetched at 12:00:00, an age of
  // 299 s at 12:04:59 is fresh, and 300 s at 12:05:00 is not.
  if (age < 0 || age >= kCacheSeconds) return std::nullopt;
  return cache_->snapshot;
}

void LeaderboardNotifier::ensure() {
  demanded_ = true;
  if (auto s = fresh()) {
    log::debug(QStringLiteral("[lb] returning cached snapshot, age=%1s").arg(s->fetchedAt.secsTo(clock_.now())));
    const auto& shown = state_.dataOrPrevious();
    // Publishes only when the state differs from the cached snapshot (loading, error, no data or
    // an older fetchedAt), so repeated calls do not emit changed for the same snapshot.
    if (state_.isLoading() || state_.hasError() || !shown || shown->fetchedAt != s->fetchedAt) {
      setState(AsyncValue<LeaderboardSnapshot>::data(*s));
    }
    return;
  }
  // A running fetch is shared rather than started twice.
  if (!fetching_) start();
}

void LeaderboardNotifier::invalidate() {
  demanded_ = true;
  cache_.reset();
  ++generation_;
  fetching_ = false;
  // Unlike ensure(), this starts a fetch even while one runs; the bumped generation makes the
  // older one's result drop.
  start();
}

void LeaderboardNotifier::start() {
  // Each start gets its own generation, which fetch() compares once its awaits return.
  const quint64 generation = ++generation_;
  if (!auth_.client()) {
    log::debug(QStringLiteral("[lb] supabase client is null — not configured"));
    setState(AsyncValue<LeaderboardSnapshot>::error(
        std::make_exception_ptr(LeaderboardUnavailable(QStringLiteral("not_configured")))));
    // Settled is emitted even though nothing was fetched, so anything listening hears that this
    // attempt ended.
    Q_EMIT settled();
    return;
  }
  if (!userId_) {
    log::debug(QStringLiteral("[lb] no signed-in user"));
    setState(AsyncValue<LeaderboardSnapshot>::error(
        std::make_exception_ptr(LeaderboardUnavailable(QStringLiteral("not_signed_in")))));
    Q_EMIT settled();
    return;
  }
  fetching_ = true;
  // A refresh keeps the same user's board in view (the header shows the progress); a failure does not.
  setState(AsyncValue<LeaderboardSnapshot>::loading(state_.dataOrPrevious()));
  detach(fetch(QPointer<LeaderboardNotifier>(this), generation), QStringLiteral("[lb] fetch failed: "));
}

// Before the first co_await, start() is still on the stack, so self is alive; after the awaits it
// may not be, hence the check below.
QCoro::Task<> LeaderboardNotifier::fetch(QPointer<LeaderboardNotifier> self, quint64 generation) {
  CloudClient* client = self->auth_.client();
  const QString userId = *self->userId_;
  // The offset in minutes, e.g. UTC+8 gives 28800 s / 60 = 480.
  const int tz = self->offset_ ? self->offset_() : self->clock_.now().toLocalTime().offsetFromUtc() / 60;
  log::debug(QStringLiteral("[lb] calling 4 RPCs tz=%1 user=%2").arg(tz).arg(userId));
  ++self->fetches_;
  const QJsonObject params{{QStringLiteral("tz_offset_minutes"), tz}};
  // All four at once: tasks start when called.
  auto top = client->rpc(QStringLiteral("leaderboard_top"), params);
  auto meta = client->rpc(QStringLiteral("leaderboard_meta"), params);
  auto dist = client->rpc(QStringLiteral("pomodoro_distribution"), params);
  auto countries = client->rpc(QStringLiteral("top_countries"), params);
  // step names the await under way, so the log shows which procedure failed; the first failure
  // skips the awaits after it.
  QString step;
  std::exception_ptr failure;
  QString message;
  QJsonArray topRows, metaRows, distRows, countryRows;
  try {
    step = QStringLiteral("leaderboard_top");
    topRows = co_await std::move(top);
    step = QStringLiteral("leaderboard_meta");
    metaRows = co_await std::move(meta);
    step = QStringLiteral("pomodoro_distribution");
    distRows = co_await std::move(dist);
    step = QStringLiteral("top_countries");
    countryRows = co_await std::move(countries);
  } catch (const std::exception& e) {
    failure = std::current_exception();
    message = QString::fromStdString(e.what());
  } catch (...) {
    failure = std::current_exception();
    message = QStringLiteral("unknown error");
  }
  // A destroyed or superseded notifier: fetching_ is left alone because the newer start() owns it.
  if (!self || self->generation_ != generation) co_return;
  self->fetching_ = false;
  if (failure) {
    // No stack trace exists in C++ here; the procedure that failed stands in for it.
    log::debug(QStringLiteral("[lb] RPC failed: ") + message + QStringLiteral("\n    in rpc ") + step);
    // The error replaces any data, and the cache keeps whatever slot it had.
    self->setState(AsyncValue<LeaderboardSnapshot>::error(failure));
    Q_EMIT self->settled();
    co_return;
  }
  LeaderboardSnapshot s = parseLeaderboard(topRows, metaRows, distRows, countryRows, self->clock_.now());
  log::debug(QStringLiteral("[lb] grouped: ") + leaderboardSummary(s));
  // Keyed by the user captured at the start of the fetch.
  self->cache_ = Slot{userId, s};
  self->setState(AsyncValue<LeaderboardSnapshot>::data(std::move(s)));
  Q_EMIT self->settled();
}

QCoro::Task<LeaderboardSnapshot> LeaderboardNotifier::read() {
  demanded_ = true;
  if (auto s = fresh()) {
    // Publishes the fresh snapshot into state_ too, as ensure() would.
    ensure();
    co_return *s;
  }
  if (!fetching_) start();
  QPointer<LeaderboardNotifier> self(this);
  // fetching_ is still false when start() ended at once in error (no client or no user); state_
  // already holds that error.
  if (fetching_) {
    // Any fetch's settled ends the wait, including a newer one started by invalidate(); done is
    // false after 90 s without one.
    const auto done = co_await qCoro(this, &LeaderboardNotifier::settled, kReadTimeout);
    if (!self) throw LeaderboardUnavailable(QStringLiteral("closed"));
    if (!done) throw std::runtime_error("leaderboard fetch timed out");
  }
  if (self->state_.hasError()) std::rethrow_exception(self->state_.errorPtr());
  // Neither error nor data after the wait is reported as not_signed_in.
  if (!self->state_.dataOrPrevious()) throw LeaderboardUnavailable(QStringLiteral("not_signed_in"));
  co_return *self->state_.dataOrPrevious();
}

LeaderboardNotifier& leaderboardProvider(Registry& registry) {
  // The cast holds only because this factory is what creates the entry under this key.
  QObject& entry = registry.upperEntry("leaderboardProvider", [](Registry& r) -> std::unique_ptr<QObject> {
    return std::make_unique<LeaderboardNotifier>(r.authServiceProvider(), r.clock());
  });
  return static_cast<LeaderboardNotifier&>(entry);
}

void invalidateLeaderboardCache(Registry& registry) {
  leaderboardProvider(registry).invalidate();
}

}  // namespace qm::history
