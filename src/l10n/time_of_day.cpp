#include "l10n/time_of_day.h"

#include "l10n/app_localizations.h"

#include <QLocale>

namespace qm {

bool usesTwelveHourClock(const AppLocalizations& strings, std::optional<bool> twelveHour) {
  if (twelveHour) return *twelveHour;
  return strings.localeName() != QLatin1String("zh");
}

QString timeOfDayPattern(const AppLocalizations& strings, std::optional<bool> twelveHour) {
  return usesTwelveHourClock(strings, twelveHour) ? QStringLiteral("h:mm AP") : QStringLiteral("HH:mm");
}

QString formatTimeOfDay(QTime time, const AppLocalizations& strings, std::optional<bool> twelveHour) {
  // The C locale: "AM"/"PM" whatever the system's language, as the picker's field writes them.
  return QLocale::c().toString(time, timeOfDayPattern(strings, twelveHour));
}

}  // namespace qm
