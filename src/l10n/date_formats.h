#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

namespace qm {

// Date forms chosen by skeleton: the locale decides the order, separators and month names.
enum class DateSkeleton {
  yMd,    // numeric year, month and day: 3/7/2026 in English, 2026/3/7 in Chinese
  Md,     // numeric month and day: 3/7
  yMMMM,  // month name and year: March 2026, 2026年3月
  Hm,     // hour (24-hour clock) and minute: 09:05
  hm,     // hour (12-hour clock), minute and the day period: 9:05 AM, 上午9:05
};

// Formats a date (or a date and time) in the locale of a language code: "en" uses English (United
// States), "zh" Chinese (China); a tag with a region ("zh_CN") selects by its language. The fields are
// written as the value holds them: a local QDateTime in local time, a UTC one in UTC, so a date-only
// deadline stored as UTC midnight keeps its calendar date. An invalid value gives the empty text; any
// other language throws std::invalid_argument naming the code. Safe to call from any thread.
QString formatDate(const QDate& date, DateSkeleton skeleton, const QString& languageCode);
QString formatDateTime(const QDateTime& dateTime, DateSkeleton skeleton, const QString& languageCode);

}  // namespace qm
