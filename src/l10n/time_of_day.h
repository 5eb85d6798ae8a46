#pragma once

// The one formatter of times of day that the platform formats (the schedule sheet's time row and time
// picker, the history detail's times): the 24-hour clock ("09:05") or, with the user's 12-hour
// setting (settings.use12HourFormat), the 12-hour form of the language ("9:05 AM", "上午 9:05"). A time
// field shows the same text with `locale()` and `editFormat()`, so a row and the picker it opens agree. The fixed
// 24-hour patterns of the task rows and editor ("MM/dd HH:mm") and of stored values are not touched.
//
// The application sets the current form from the settings whenever they change (as it sets the
// default QLocale for the language); screens read it each time they draw a time.

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTime>

namespace qm {

struct TimeOfDayFormat {
  bool use12Hour = false;
  QString language = QStringLiteral("zh");

  // The time of day in this form; an invalid time gives the empty text.
  QString format(const QTime& time) const;
  // The local time of day of an instant.
  QString format(const QDateTime& instant) const;
  // The display format of a QTimeEdit showing the same form, and the locale it reads with.
  QString editFormat() const;
  QLocale locale() const;

  bool operator==(const TimeOfDayFormat&) const = default;
};

TimeOfDayFormat currentTimeOfDayFormat();
void setCurrentTimeOfDayFormat(const TimeOfDayFormat& format);
// The current form, written in the given language.
TimeOfDayFormat timeOfDayFormatFor(const QString& languageCode);
QString formatTimeOfDay(const QTime& time, const QString& languageCode);

}  // namespace qm
