#pragma once

#include <QString>

namespace qm {

class AppLocalizations;

// Small formatters that follow the language of a table: weekdays, days of the month, reminder hours
// and the age of the leaderboard. Keeps only the language, so it may outlive the table it was made from.
class AppLocalizationsExtras final {
 public:
  explicit AppLocalizationsExtras(const AppLocalizations& strings);

  // Weekday 1 (Monday) to 7 (Sunday): "Mon" … "Sun", or "周一" … "周日". A number outside 1 to 7
  // (a damaged repeat rule, say) is written as the number itself rather than failing.
  QString weekdayLabel(int weekday) const;
  // As weekdayLabel, but Chinese gives the single character ("一" … "日").
  QString weekdayShortLabel(int weekday) const;
  // Day of the month with its English ordinal suffix ("1st", "11th", "22nd"), or the day and "号".
  QString monthDayLabel(int day) const;
  // The hour with two digits and ":00" ("09:00"), the same in both languages.
  QString reminderHourLabel(int hour) const;
  // How long ago the leaderboard was fetched: "Just now", "12m ago", "2h ago" (hours rounded down).
  QString leaderboardUpdatedAgo(int minutes) const;

 private:
  bool chinese_;
};

}  // namespace qm
