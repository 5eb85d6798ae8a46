/*
 * Formats times of day in 24-hour or 12-hour form, in Chinese or US English, and holds one
 * process-wide current TimeOfDayFormat behind a mutex. Readers receive a copy, so a later setting
 * change does not alter a format already taken.
 */
#include "l10n/time_of_day.h"

#include <mutex>

namespace qm {
namespace {

std::mutex& formatMutex() {
  static std::mutex m;
  return m;
}

TimeOfDayFormat& current() {
  static TimeOfDayFormat format;
  return format;
}

}  // namespace

QString TimeOfDayFormat::format(const QTime& time) const {
  if (!time.isValid()) return {};
  return locale().toString(time, editFormat());
}

QString TimeOfDayFormat::format(const QDateTime& instant) const {
  if (!instant.isValid()) return {};
  // An instant is converted to local time before its time of day is taken.
  return format(instant.toLocalTime().time());
}

QString TimeOfDayFormat::dateAndTime(const QDateTime& instant, const QString& datePattern) const {
  if (!instant.isValid()) return {};
  const QDateTime local = instant.toLocalTime();
  return local.date().toString(datePattern) + QLatin1Char(' ') + format(local.time());
}

QString TimeOfDayFormat::hour(int h) const {
  // An h outside 0 to 23 makes an invalid QTime, so the result is the empty text.
  return format(QTime(h, 0));
}

QString TimeOfDayFormat::editFormat() const {
  if (!use12Hour) return QStringLiteral("HH:mm");
  // Chinese writes the day period first (上午 9:05).
  return language.startsWith(QLatin1String("zh")) ? QStringLiteral("AP h:mm") : QStringLiteral("h:mm AP");
}

QLocale TimeOfDayFormat::locale() const {
  // Any language starting with "zh" reads as Chinese (China); everything else reads as English
  // (United States).
  return language.startsWith(QLatin1String("zh")) ? QLocale(QLocale::Chinese, QLocale::China)
                                                  : QLocale(QLocale::English, QLocale::UnitedStates);
}

TimeOfDayFormat currentTimeOfDayFormat() {
  std::lock_guard lock(formatMutex());
  return current();
}

void setCurrentTimeOfDayFormat(const TimeOfDayFormat& format) {
  std::lock_guard lock(formatMutex());
  current() = format;
}

TimeOfDayFormat timeOfDayFormatFor(const QString& languageCode) {
  // The 12-hour choice comes from the current settings; only the language is replaced.
  TimeOfDayFormat format = currentTimeOfDayFormat();
  format.language = languageCode;
  return format;
}

QString formatTimeOfDay(const QTime& time, const QString& languageCode) {
  return timeOfDayFormatFor(languageCode).format(time);
}

}  // namespace qm
