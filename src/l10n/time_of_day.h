#pragma once

// The one formatter of every time of day the application shows (task rows and their reminders, the task
// editor, the schedule sheet and its picker, the reminder hours of the settings, the history's times):
// the 24-hour clock ("09:05") or, with the user's 12-hour setting (settings.use12HourFormat), the
// 12-hour form of the language ("9:05 AM", "上午 9:05"). A time field shows the same text with `locale()`
// and `editFormat()`, so a row and the picker it opens agree. Stored values keep their own fixed patterns.
//
// The registry publishes the current form from the settings whenever they change, before any screen
// hears of the change (as the application sets the default QLocale for the language); screens read it
// each time they draw a time.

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
  // A date pattern (such as "MM/dd") of the instant's local date, a space and its time of day.
  QString dateAndTime(const QDateTime& instant, const QString& datePattern) const;
  // The full hour h (0 to 23): "09:00", "9:00 AM", "上午 9:00".
  QString hour(int h) const;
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
