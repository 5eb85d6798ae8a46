// The words of the account section's sync indicator: each outcome of a run in both languages, the
// time with its date only for an earlier day, and the waiting rows only when there are some.

#include "features/settings/sync_indicator_logic.h"
#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

// Times on the same day as now print alone, while an earlier day adds month and day, as in 3/6
// 14:05.
TEST(SyncIndicatorText, SaysWhatTheLastRunDidInPlainWords) {
  const QDateTime now(QDate(2026, 3, 7), QTime(15, 0));
  const QDateTime at(QDate(2026, 3, 7), QTime(14, 5));
  // With counts the run reads as "Synced …"; with none it reads as up to date.
  SyncActivity synced;
  synced.lastFinishedAt = at;
  synced.lastTasks = 3;
  synced.lastSessions = 1;
  SyncActivity upToDate;
  upToDate.lastFinishedAt = at;
  SyncActivity offline = upToDate;
  // Each failure kind keeps the finish time, and the server kind adds its status code in brackets.
  offline.lastError = SyncFailure{SyncFailureKind::offline, 0};
  SyncActivity server = upToDate;
  server.lastError = SyncFailure{SyncFailureKind::server, 503};
  SyncActivity signedOut = upToDate;
  signedOut.lastError = SyncFailure{SyncFailureKind::signedOut, 0};
  // A running sync shows only "Syncing…", whatever the last run did, and sets busy.
  SyncActivity running = synced;
  running.running = true;
  SyncActivity yesterday = upToDate;
  yesterday.lastFinishedAt = at.addDays(-1);

  struct Case {
    const char* name;
    SyncActivity activity;
    QString en;
    QString zh;
    bool failed;
  };
  // failed is true for exactly the three error cases in this table, and "never" has no time at
  // all.
  const Case cases[] = {
      {"synced", synced, QStringLiteral("Synced 3 todo(s), 1 pomodoro(s) · 14:05"),
       QStringLiteral("已同步 3 个土豆、1 个番茄 · 14:05"), false},
      {"up to date", upToDate, QStringLiteral("Up to date · 14:05"), QStringLiteral("已是最新 · 14:05"), false},
      {"offline", offline, QStringLiteral("Offline · 14:05"), QStringLiteral("离线 · 14:05"), true},
      {"server", server, QStringLiteral("Server error (503) · 14:05"), QStringLiteral("服务器错误（503） · 14:05"), true},
      {"signed out", signedOut, QStringLiteral("Signed out · 14:05"), QStringLiteral("已退出登录 · 14:05"), true},
      {"running", running, QStringLiteral("Syncing…"), QStringLiteral("同步中…"), false},
      {"never", SyncActivity{}, QStringLiteral("Not synced yet"), QStringLiteral("尚未同步"), false},
      {"an earlier day", yesterday, QStringLiteral("Up to date · 3/6 14:05"), QStringLiteral("已是最新 · 3/6 14:05"),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case is rendered with both string tables; only the English result is checked for failed
    // and busy.
    const SyncIndicatorText en = syncIndicatorText(c.activity, *appStringsFor(QStringLiteral("en")), now);
    EXPECT_EQ(en.status, c.en);
    EXPECT_EQ(en.failed, c.failed);
    EXPECT_EQ(en.busy, c.activity.running);
    EXPECT_EQ(syncIndicatorText(c.activity, *appStringsFor(QStringLiteral("zh")), now).status, c.zh);
  }
}

// pending stays empty while every count is zero, and attributions are left out while their count
// is zero.
TEST(SyncIndicatorText, ListsWaitingRowsOnlyWhenThereAreSome) {
  SyncActivity a;
  const auto en = appStringsFor(QStringLiteral("en"));
  const auto zh = appStringsFor(QStringLiteral("zh"));
  EXPECT_TRUE(syncIndicatorText(a, *en, QDateTime::currentDateTime()).pending.isEmpty());
  a.pendingTasks = 2;
  a.pendingSessions = 1;
  EXPECT_EQ(syncIndicatorText(a, *en, QDateTime::currentDateTime()).pending,
            QStringLiteral("Pending: 2 todo(s), 1 pomodoro(s)"));
  a.pendingAttributions = 1;
  EXPECT_EQ(syncIndicatorText(a, *en, QDateTime::currentDateTime()).pending,
            QStringLiteral("Pending: 2 todo(s), 1 pomodoro(s), 1 attribution(s)"));
  EXPECT_EQ(syncIndicatorText(a, *zh, QDateTime::currentDateTime()).pending,
            QStringLiteral("待同步：2 个土豆、1 个番茄、1 条归属"));
  // Rows the server refused are said apart from the waiting ones, alone or beside them.
  a.refused = 3;
  // Refused rows follow the waiting list after " · ". With nothing waiting they stand alone,
  // without the "Pending" prefix.
  EXPECT_EQ(
      syncIndicatorText(a, *en, QDateTime::currentDateTime()).pending,
      QStringLiteral("Pending: 2 todo(s), 1 pomodoro(s), 1 attribution(s) · Refused by the server: 3 (kept here)"));
  // Reset to a default activity so that only the refused count is set.
  a = SyncActivity{};
  a.refused = 1;
  EXPECT_EQ(syncIndicatorText(a, *zh, QDateTime::currentDateTime()).pending,
            QStringLiteral("服务器拒收：1 条（保留在本机）"));
}

}  // namespace
}  // namespace qm
