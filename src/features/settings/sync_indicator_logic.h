#pragma once

// The words of the account section's sync indicator, from the sync service's activity: what the
// last run did or why it failed (in plain words, never a server message), when it ended, and what is
// still waiting. Pure functions, tested without a window.

#include "data/sync/auth_service.h"
#include "data/sync/sync_activity.h"

#include <QDateTime>
#include <QString>

namespace qm {

class AppLocalizations;

struct SyncIndicatorText {
  QString status;    // "Syncing…", "Synced 3 todo(s), 1 pomodoro(s) · 14:05", "Offline · 14:05", …
  QString pending;   // "Pending: …" when rows wait for the cloud, "Refused by the server: …" when the
                     // server refused some (both joined by " · "), else empty
  bool busy = false;    // a run is going
  bool failed = false;  // the last run failed
};

QString syncFailureText(const SyncFailure& failure, const AppLocalizations& strings);

// Why a sign-in link failed, in the interface language ("This link has expired; request a new one").
QString signInFailureText(const SignInFailure& failure, const AppLocalizations& strings);

// `now` decides whether the time of the last run needs its date (a run of an earlier day).
SyncIndicatorText syncIndicatorText(const SyncActivity& activity, const AppLocalizations& strings,
                                    const QDateTime& now);

}  // namespace qm
