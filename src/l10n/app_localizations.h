#pragma once

#include "l10n/app_localizations_keys.h"

#include <QDate>
#include <QList>
#include <QLocale>
#include <QString>

#include <memory>

namespace qm {

// The string table of one language: one entry per text the application shows. A table is immutable
// and holds nothing but its language, so tables may be created freely and two tables of the same
// language are interchangeable. Obtain one through appStringsFor() or lookupAppLocalizations().
//
// Counts are written in plain decimal digits without grouping (1234, never 1,234). English texts with
// two forms use the singular only for a count of exactly 1 (0 takes the plural); Chinese texts have
// one form for every count.
class AppLocalizations {
 public:
  virtual ~AppLocalizations() = default;
  AppLocalizations(const AppLocalizations&) = delete;
  AppLocalizations& operator=(const AppLocalizations&) = delete;

  // The canonical name of the table's language: "en" or "zh".
  const QString& localeName() const { return localeName_; }

#define QM_DECLARE_FIXED_KEY(name) virtual QString name() const = 0;
  QM_APP_LOCALIZATIONS_FIXED_KEYS(QM_DECLARE_FIXED_KEY)
#undef QM_DECLARE_FIXED_KEY

  // Timer screen: the number the current tomato has today and in the basket.
  virtual QString pomodoroCounters(int today, int total) const = 0;
  // Timer screen: how many tomatoes were completed today.
  virtual QString todayCompletedCount(int count) const = 0;
  // Settings and task editor: a reminder some days before the deadline.
  virtual QString reminderDaysNBefore(int days) const = 0;
  // History: a duration in minutes.
  virtual QString minutesLabel(int minutes) const = 0;
  // History: the title of a tomato that has no note.
  virtual QString pomodoroMinutes(int minutes) const = 0;
  // History: what was harvested today.
  virtual QString todayHarvestSummary(int tomatoes, int todos) const = 0;
  // History: confirmations before deleting or reopening a selection.
  virtual QString confirmDeleteSelectedMsg(int count) const = 0;
  virtual QString confirmDeleteDaysMsg(int days, int count) const = 0;
  virtual QString confirmDeleteTasksMsg(int count) const = 0;
  virtual QString confirmUncompleteTasksMsg(int count) const = 0;
  // History: titles built around a label the caller has already formatted.
  virtual QString rangeDetailSheetTitle(const QString& label) const = 0;
  // Manual login dialog: the sign-in page's address to visit by hand.
  virtual QString manualLoginText(const QString& address) const = 0;
  virtual QString periodTagTitle(const QString& period) const = 0;
  virtual QString potatoRankingTitle(const QString& period) const = 0;
  // History: the current week, each end written as month and day in the table's language.
  virtual QString thisWeekRange(const QDate& from, const QDate& to) const = 0;
  // History: a date as numeric year, month and day in the table's language (3/7/2026, 2026/3/7).
  virtual QString formatLongDate(const QDate& date) const = 0;
  // History ranking: when a potato was added and completed, as month/day and 24-hour time.
  virtual QString rankAddedAt(const QDateTime& when) const = 0;
  virtual QString rankCompletedAt(const QDateTime& when) const = 0;
  // Account section: what the last sync run moved ("Synced 3 todo(s), 1 pomodoro(s)").
  virtual QString syncSummary(int tasks, int sessions) const = 0;
  // Account section: rows still waiting for the cloud; the attribution part only when there are some.
  virtual QString syncPending(int tasks, int sessions, int attributions) const = 0;
  // Account section: the server answered a sync request with this HTTP status.
  virtual QString syncServerError(int status) const = 0;
  // Account section: rows the server refused, kept on this device and not sent again until edited.
  virtual QString syncRefused(int rows) const = 0;
  // Leaderboard: users of a country and their average; the average is written with one decimal.
  virtual QString leaderboardCountryStats(int users, double average) const = 0;
  // Leaderboard: the average per day, written with one decimal.
  virtual QString leaderboardAvgPerDay(double average) const = 0;
  // Settings, data group: what an export or a backup wrote and where (a folder, or the one file).
  virtual QString exportDone(qint64 files, qint64 tasks, qint64 sessions, qint64 attributions,
                             const QString& where) const = 0;
  virtual QString calendarExportDone(qint64 todos, const QString& file) const = 0;
  // The size is written in KB, MB or GB (1024-based) with one decimal.
  virtual QString backupDone(qint64 bytes, const QString& file) const = 0;

 protected:
  explicit AppLocalizations(QString localeName);

 private:
  QString localeName_;
};

// The table of a language code: "en" gives English, "zh" Chinese. A tag with a region ("zh_CN",
// "en-US") selects the table of its language. Any other code throws std::invalid_argument naming it.
std::shared_ptr<const AppLocalizations> appStringsFor(const QString& code);

// The table for a locale, selected by its language alone. A locale of any other language throws
// std::invalid_argument naming the locale.
std::shared_ptr<const AppLocalizations> lookupAppLocalizations(const QLocale& locale);

// Whether lookupAppLocalizations() has a table for the locale.
bool isSupportedLocale(const QLocale& locale);

// The locales the window offers, in order of preference: zh_CN, then en_US.
QList<QLocale> supportedLocales();

}  // namespace qm
