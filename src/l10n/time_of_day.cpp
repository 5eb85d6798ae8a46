#include "l10n/time_of_day.h"

#include <QLocale>

namespace qm {
namespace {

TimeOfDayFormatter& current() {
  static TimeOfDayFormatter formatter;
  return formatter;
}

}  // namespace

QString formatTimeOfDay(const QTime& time, const QString& languageCode) {
  if (!time.isValid()) return {};
  if (const TimeOfDayFormatter& f = current()) return f(time, languageCode);
  const QLocale locale(languageCode.startsWith(QStringLiteral("zh")) ? QLocale::Chinese : QLocale::English,
                       languageCode.startsWith(QStringLiteral("zh")) ? QLocale::China : QLocale::UnitedStates);
  return locale.toString(time, QLocale::ShortFormat);
}

void setTimeOfDayFormatter(TimeOfDayFormatter formatter) {
  current() = std::move(formatter);
}

}  // namespace qm
