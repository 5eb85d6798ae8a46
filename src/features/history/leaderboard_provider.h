#pragma once

// The state of `leaderboardProvider`: the leaderboard of the signed-in user as an asynchronous value,
// fetched from the cloud's four procedures at once and kept for five minutes.
//
// Contract:
// - The cache is keyed by the signed-in user: a snapshot is only ever shown to the user it was
//   fetched for. Signing out or another user signing in forgets it and drops a fetch under way.
// - Reads within five minutes of a fetch make no calls; reads while a fetch runs share it.
// - invalidate() empties the cache and starts a new fetch at once; its result supersedes any older one.
// - A failure leaves the state in error without data (nothing partial, nothing stale is shown), and
//   keeps the cache as it was (an expired slot is not refreshed by a failure).
// - Log lines carry the "[lb] " prefix and never a token.

#include "core/state.h"
#include "features/history/logic/leaderboard.h"

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <stdexcept>

namespace qm {

class AuthService;
class Clock;
class Registry;

namespace history {

// Why the leaderboard cannot be fetched: "not_configured" (no cloud client) or "not_signed_in".
class LeaderboardUnavailable : public std::runtime_error {
 public:
  explicit LeaderboardUnavailable(QString reason)
      : std::runtime_error("leaderboard unavailable: " + reason.toStdString()), reason_(std::move(reason)) {}
  const QString& reason() const { return reason_; }

 private:
  QString reason_;
};

class LeaderboardNotifier final : public QObject {
  Q_OBJECT
 public:
  static constexpr int kCacheSeconds = 300;

  LeaderboardNotifier(AuthService& auth, const Clock& clock, QObject* parent = nullptr);

  const AsyncValue<LeaderboardSnapshot>& state() const { return state_; }
  bool isFetching() const { return fetching_; }

  // Publishes the cached snapshot when it is fresh, else starts a fetch unless one is running.
  void ensure();
  // The snapshot: the cached one when fresh, else the running or a new fetch's. Raises the failure.
  QCoro::Task<LeaderboardSnapshot> read();
  // invalidateLeaderboardCache: forgets the cached snapshot and fetches anew.
  void invalidate();

  // The number of fetches that reached the procedures (for tests and the log).
  int fetchCount() const { return fetches_; }
  // The local zone's offset at the fetch; tests pin it.
  void setOffsetMinutes(std::function<int()> offset) { offset_ = std::move(offset); }

 Q_SIGNALS:
  void changed();
  // A fetch finished (with data or failure).
  void settled();

 private:
  struct Slot {
    QString userId;
    LeaderboardSnapshot snapshot;
  };
  void setState(AsyncValue<LeaderboardSnapshot> next);
  void onAuthChanged();
  std::optional<LeaderboardSnapshot> fresh() const;
  void start();
  static QCoro::Task<> fetch(QPointer<LeaderboardNotifier> self, quint64 generation);

  AuthService& auth_;
  const Clock& clock_;
  std::function<int()> offset_;
  AsyncValue<LeaderboardSnapshot> state_ = AsyncValue<LeaderboardSnapshot>::loading();
  std::optional<Slot> cache_;
  std::optional<QString> userId_;
  quint64 generation_ = 0;
  bool fetching_ = false;
  bool demanded_ = false;  // someone read or watched it: a change of user fetches at once
  int fetches_ = 0;
};

// The registry's entry: one notifier per process, following the registry's auth service and clock.
LeaderboardNotifier& leaderboardProvider(Registry& registry);
// Empties the cache slot and fetches anew (refresh and Retry).
void invalidateLeaderboardCache(Registry& registry);

}  // namespace history
}  // namespace qm
