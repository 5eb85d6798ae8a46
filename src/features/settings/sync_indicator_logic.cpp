/*
 * Turns sync and sign-in state into localized text for the sync indicator. The failure mappers
 * pick one message per kind, passing the HTTP-style status only for server errors.
 * `syncIndicatorText` fills busy, failed, pending and status flags and strings from one
 * `SyncActivity` snapshot.
 */
#include "features/settings/sync_indicator_logic.h"

#include "l10n/app_localizations.h"
#include "l10n/date_formats.h"

namespace qm {

// `other`, and any value outside the listed kinds, falls through to the generic message after the
// switch.
QString syncFailureText(const SyncFailure& failure, const AppLocalizations& strings) {
  switch (failure.kind) {
    case SyncFailureKind::offline:
      return strings.syncErrorOffline();
    case SyncFailureKind::server:
      return strings.syncServerError(failure.status);
    case SyncFailureKind::signedOut:
      return strings.syncErrorSignedOut();
    case SyncFailureKind::store:
      return strings.syncErrorStore();
    case SyncFailureKind::other:
      break;
  }
  return strings.syncErrorOther();
}

QString signInFailureText(const SignInFailure& failure, const AppLocalizations& strings) {
  switch (failure.kind) {
    case SignInFailureKind::expired:
      return strings.signInExpired();
    case SignInFailureKind::denied:
      return strings.signInDenied();
    case SignInFailureKind::codeLink:
      return strings.signInCodeLink();
    case SignInFailureKind::incomplete:
      return strings.signInIncomplete();
    case SignInFailureKind::notALink:
      return strings.signInNotALink();
    case SignInFailureKind::rejected:
      return strings.signInRejected();
    case SignInFailureKind::offline:
      return strings.signInOffline();
    case SignInFailureKind::server:
      return strings.syncServerError(failure.status);
    case SignInFailureKind::other:
      break;
  }
  return strings.signInOther();
}

SyncIndicatorText syncIndicatorText(const SyncActivity& activity, const AppLocalizations& strings,
                                    const QDateTime& now) {
  SyncIndicatorText out;
  out.busy = activity.running;
  out.failed = activity.lastError.has_value();
  // The three counters are summed only to decide whether a pending line is shown at all.
  const qint64 waiting = activity.pendingTasks + activity.pendingSessions + activity.pendingAttributions;
  if (waiting > 0) {
    out.pending = strings.syncPending(int(activity.pendingTasks), int(activity.pendingSessions),
                                      int(activity.pendingAttributions));
  }
  // Refused items are appended after any pending text with " · ", or stand alone if nothing is
  // pending.
  if (activity.refused > 0) {
    const QString refused = strings.syncRefused(int(activity.refused));
    out.pending = out.pending.isEmpty() ? refused : out.pending + QStringLiteral(" · ") + refused;
  }
  // While running, the status is just "syncing", but busy, failed and pending are already filled.
  if (activity.running) {
    out.status = strings.syncing();
    return out;
  }
  if (!activity.lastFinishedAt) {
    out.status = strings.syncNotYet();
    return out;
  }
  QString what;
  // The outcome is chosen in order: an error, then not signed in, then counts if any tasks or
  // sessions moved, then up to date.
  if (activity.lastError) {
    what = syncFailureText(*activity.lastError, strings);
  } else if (activity.lastNotSignedIn) {
    what = strings.pleaseLogInFirst();
  } else if (activity.lastTasks + activity.lastSessions > 0) {
    what = strings.syncSummary(int(activity.lastTasks), int(activity.lastSessions));
  } else {
    what = strings.syncUpToDate();
  }
  // The time is shown in local time, with the month and day prefixed only when the finish was not
  // today. A finish at 18:05 yesterday gives the date, then 18:05.
  const QDateTime at = activity.lastFinishedAt->toLocalTime();
  QString when = formatDateTime(at, DateSkeleton::Hm, strings.localeName());
  if (at.date() != now.toLocalTime().date()) {
    when = formatDateTime(at, DateSkeleton::Md, strings.localeName()) + QLatin1Char(' ') + when;
  }
  out.status = what + QStringLiteral(" · ") + when;
  return out;
}

}  // namespace qm
