/*
 * Declares the Simplified Chinese implementation of AppLocalizations. Fixed strings are declared
 * as overrides generated from the shared key list. Each text built from counts, dates, names or
 * paths has its own hand-declared override, so callers can use the base class interface without
 * knowing the language.
 */
#pragma once

#include "l10n/app_localizations.h"

namespace qm {

// The Simplified Chinese string table.
class AppLocalizationsZh final : public AppLocalizations {
 public:
  AppLocalizationsZh();

// QM_OVERRIDE_FIXED_KEY turns a key name into a declaration of a const, parameterless override
// returning QString. It is handed to the key list macro and undefined right after, so the helper
// name does not leak into files that include this header.
#define QM_OVERRIDE_FIXED_KEY(name) QString name() const override;
  QM_APP_LOCALIZATIONS_FIXED_KEYS(QM_OVERRIDE_FIXED_KEY)
#undef QM_OVERRIDE_FIXED_KEY

  QString pomodoroCounters(int today, int total) const override;
  QString todayCompletedCount(int count) const override;
  QString reminderDaysNBefore(int days) const override;
  QString minutesLabel(int minutes) const override;
  QString pomodoroMinutes(int minutes) const override;
  QString todayHarvestSummary(int tomatoes, int todos) const override;
  QString confirmDeleteSelectedMsg(int count) const override;
  QString confirmDeleteDaysMsg(int days, int count) const override;
  QString confirmDeleteTasksMsg(int count) const override;
  QString manualLoginText(const QString& address) const override;
  QString confirmUncompleteTasksMsg(int count) const override;
  QString rangeDetailSheetTitle(const QString& label) const override;
  QString periodTagTitle(const QString& period) const override;
  QString potatoRankingTitle(const QString& period) const override;
  // Date overrides take QDate or QDateTime values rather than preformatted text, so the Chinese
  // wording of dates and ranges is decided here.
  QString thisWeekRange(const QDate& from, const QDate& to) const override;
  QString formatLongDate(const QDate& date) const override;
  QString rankAddedAt(const QDateTime& when) const override;
  QString rankCompletedAt(const QDateTime& when) const override;
  QString syncSummary(int tasks, int sessions) const override;
  QString syncPending(int tasks, int sessions, int attributions) const override;
  QString syncServerError(int status) const override;
  QString syncRefused(int rows) const override;
  QString leaderboardCountryStats(int users, double average) const override;
  QString leaderboardAvgPerDay(double average) const override;
  QString exportDone(qint64 files, qint64 tasks, qint64 sessions, qint64 attributions,
                     const QString& where) const override;
  QString calendarExportDone(qint64 todos, const QString& file) const override;
  QString backupDone(qint64 bytes, const QString& file) const override;
};

}  // namespace qm
