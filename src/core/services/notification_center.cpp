/*
 * Implements NotificationCenter. Toasts go through the ToastSink only once init() has reported a
 * reachable service. Reminders run on one single-shot timer per task, kept in pending_. When a
 * timer runs out, the reminder is measured against the injected clock again and re-armed if still
 * early. Otherwise it is removed and handed to fireAndMark. That step may re-read the reminder
 * through the lookup, shows it as a snack bar or a toast, and passes only shown reminders to the
 * reminded sink. Each coroutine holds a QPointer to the center and stops after an await if the
 * center was destroyed.
 */
#include "core/services/notification_center.h"

#include "base/async.h"
#include "base/clock.h"
#include "base/log.h"
#include "core/services/desktop_identity.h"
#include "l10n/app_localizations.h"

#include <QPointer>
#include <QTimer>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <algorithm>

namespace qm {

NotificationCenter::NotificationCenter(std::unique_ptr<ToastSink> sink, QString iconPath, const Clock& clock,
                                       NotificationCenterOptions options, QObject* parent)
    : QObject(parent), sink_(std::move(sink)), iconPath_(std::move(iconPath)), clock_(clock), options_(options) {
  // nextSnackAtMs_ starts at 0 on this clock, so the first snack bar may show at once.
  snackClock_.start();
  // raiseWindow_ is read at click time, so a handler set later still takes effect; without one a
  // click does nothing.
  sink_->setActivationHandler([this] {
    if (raiseWindow_) raiseWindow_();
  });
}

NotificationCenter::~NotificationCenter() {
  // The timers have no parent, so any still pending are deleted here.
  for (auto& p : pending_) delete p.timer;
}

void NotificationCenter::setLocale(const QString& locale) {
  locale_ = locale;
}

void NotificationCenter::setActivationHandler(std::function<void()> raiseWindow) {
  raiseWindow_ = std::move(raiseWindow);
}

QString NotificationCenter::appName() const {
  return appStringsFor(locale_)->appTitle();
}

QString NotificationCenter::reminderHeading() const {
  return appStringsFor(locale_)->taskReminderHeading();
}

QCoro::Task<> NotificationCenter::init() {
  QPointer<NotificationCenter> self(this);
  ToastIdentity identity{appName(), desktop::appId(), desktop::appGuid(), iconPath_};
  initRunning_ = true;
  bool ok = false;
  // If the sink's init throws, waiters in untilInitialised are still released before the exception
  // propagates, and initialised_ stays false.
  try {
    auto op = sink_->init(std::move(identity));
    ok = co_await op;
  } catch (...) {
    if (self) {
      initRunning_ = false;
      Q_EMIT initFinished();
    }
    throw;
  }
  if (!self) co_return;
  initialised_ = ok;
  initRunning_ = false;
  Q_EMIT initFinished();
}

QCoro::Task<> NotificationCenter::untilInitialised() {
  // Returns at once when init() is not running. A notify before init() was ever called finds
  // initialised_ false and shows nothing.
  if (initRunning_) co_await qCoro(this, &NotificationCenter::initFinished);
}

QCoro::Task<> NotificationCenter::showToast(QString title, QString body) {
  auto op = sink_->show(ToastRequest{ids_.next(), appName(), std::move(title), std::move(body)});
  co_await op;
}

QCoro::Task<> NotificationCenter::notify(QString title, QString body) {
  QPointer<NotificationCenter> self(this);
  co_await untilInitialised();
  if (!self || !initialised_) co_return;
  co_await showToast(std::move(title), std::move(body));
}

QStringList NotificationCenter::pendingReminders() const {
  return pending_.keys();
}

void NotificationCenter::scheduleReminder(const QString& taskId, const QString& title, const QStringList& tags,
                                          bool isSubtask, const QDateTime& at) {
  // Any earlier timer of the task is dropped first, so a task has at most one pending reminder.
  // When no delay comes back, it ends with none.
  cancelReminder(taskId);
  const auto delay = reminderDelayMs(clock_.now(), at);
  if (!delay) return;
  Pending& p = pending_[taskId];
  p.item = ReminderItem{taskId, title, tags, isSubtask};
  p.at = at;
  p.timer = new QTimer;
  p.timer->setSingleShot(true);
  // A coarse timer may run out early; the reminder must not fire before its instant.
  p.timer->setTimerType(Qt::PreciseTimer);
  connect(p.timer, &QTimer::timeout, this, [this, taskId] { onReminderTimer(taskId); });
  arm(p, *delay);
}

void NotificationCenter::arm(Pending& pending, qint64 remainingMs) {
  // Example with a one-day cap: a reminder 30 hours away is armed for 24 hours. The timeout then
  // finds 6 hours left and arms again for those.
  const qint64 interval = reminderArmMs(remainingMs, options_.maxArmMs);
  pending.timer->start(int(interval));
  Q_EMIT reminderArmed(pending.item.taskId, interval);
}

void NotificationCenter::cancelReminder(const QString& taskId) {
  const auto it = pending_.find(taskId);
  if (it == pending_.end()) return;
  it->timer->stop();
  it->timer->deleteLater();
  pending_.erase(it);
}

void NotificationCenter::onReminderTimer(const QString& taskId) {
  const auto it = pending_.find(taskId);
  // A timeout that arrives after its reminder was cancelled or fired finds no entry and does
  // nothing.
  if (it == pending_.end()) return;
  const qint64 remaining = clock_.now().msecsTo(it->at);
  if (remaining > 0) {
    // Armed a day at a time, or the wall clock was set back: wait for the rest.
    arm(*it, remaining);
    return;
  }
  // Item and instant are copied before erase, which invalidates the iterator.
  ReminderItem item = it->item;
  const QDateTime at = it->at;
  it->timer->deleteLater();
  pending_.erase(it);
  // The entry is already gone, so a later recheck cannot fire this reminder a second time.
  detach(fireAndMark(std::move(item), at), QStringLiteral("Reminder failed: "));
}

void NotificationCenter::recheckReminders() {
  // Loops over a copy of the keys, because onReminderTimer erases the entries it fires.
  for (const QString& taskId : pending_.keys()) onReminderTimer(taskId);
}

QCoro::Task<> NotificationCenter::fireAndMark(ReminderItem item, QDateTime at) {
  QPointer<NotificationCenter> self(this);
  const QString taskId = item.taskId;
  if (lookup_) {
    auto lookup = lookup_;
    // Starting from the armed item, a throwing lookup leaves the reminder as armed, while an empty
    // answer drops it. The local copy of the callable outlives a setReminderLookup call made
    // during the await.
    std::optional<ReminderItem> current = item;
    try {
      auto op = lookup(taskId, at);
      current = co_await op;
    } catch (const std::exception& e) {
      log::debug(QStringLiteral("Reminder lookup failed: ") + QString::fromUtf8(e.what()));
    }
    if (!self) co_return;
    if (!current) co_return;  // no longer due
    item = std::move(*current);
  }
  const bool shown = co_await fireReminder(std::move(item));
  if (!self || !shown || !remindedSink_) co_return;
  auto sink = remindedSink_;
  QList<QString> ids;
  ids.append(taskId);
  auto op = sink(std::move(ids));
  co_await op;
}

QCoro::Task<bool> NotificationCenter::fireReminder(ReminderItem item) {
  QPointer<NotificationCenter> self(this);
  const QString heading = reminderHeading();
  // A snack bar needs "foreground" mode, both host callbacks and a visible window. A snack bar
  // that was not shown falls through to a toast.
  if (deadlineMode_ == QLatin1String("foreground") && inApp_.windowVisible && inApp_.showSnack &&
      inApp_.windowVisible()) {
    const bool shown = co_await showSnackInTurn(heading, item);
    if (!self) co_return false;
    if (shown) co_return true;
  }
  co_await untilInitialised();
  if (!self) co_return false;
  if (!initialised_) {
    log::debug(QStringLiteral("Reminder not shown: no notification service"));
    co_return false;
  }
  try {
    co_await showToast(heading, reminderBodyText(item.title, item.tags, item.isSubtask));
  } catch (const std::exception& e) {
    log::debug(QStringLiteral("Reminder not shown: ") + QString::fromUtf8(e.what()));
    co_return false;
  }
  co_return true;
}

QCoro::Task<bool> NotificationCenter::showSnackInTurn(QString heading, ReminderItem item) {
  QPointer<NotificationCenter> self(this);
  const qint64 now = snackClock_.elapsed();
  // Example with 5000 ms turns: three reminders arriving at elapsed 1000 get slots 1000, 6000 and
  // 11000. Because the slot is reserved before the wait, later calls queue behind it, and a snack
  // bar that is skipped still keeps its turn.
  const qint64 slot = std::max(now, nextSnackAtMs_);
  nextSnackAtMs_ = slot + options_.snackDuration.count();
  if (slot > now) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(slot - now));
    if (!self) co_return false;
  }
  // The window may have been hidden while this one waited for its turn.
  if (!inApp_.windowVisible || !inApp_.showSnack || !inApp_.windowVisible()) co_return false;
  inApp_.showSnack(heading, item);
  co_return true;
}

QCoro::Task<> NotificationCenter::fireCatchUpReminders() {
  if (!missedSource_) co_return;
  QPointer<NotificationCenter> self(this);
  QList<ReminderItem> missed;
  try {
    auto source = missedSource_;
    auto op = source();
    missed = co_await op;
  } catch (const std::exception&) {
    // When the source fails, the pass ends without showing anything.
    co_return;
  }
  if (!self) co_return;
  QList<QString> shown;
  // The missed reminders are shown one after another in the source's order. All that were shown
  // are marked in one sink call, and none are marked if the center is destroyed mid-loop.
  for (const ReminderItem& item : missed) {
    const bool ok = co_await fireReminder(item);
    if (!self) co_return;
    if (ok) shown.append(item.taskId);
  }
  if (shown.isEmpty() || !remindedSink_) co_return;
  auto sink = remindedSink_;
  auto op = sink(std::move(shown));
  co_await op;
}

}  // namespace qm
