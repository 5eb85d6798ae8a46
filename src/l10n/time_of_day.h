#pragma once

// How a time of day reads where the user picks one (the schedule sheet's time row and the time picker
// that row opens): the one place that decides between the 12-hour and the 24-hour clock, so the row and
// the picker always agree. Fixed-pattern texts of the task list ("HH:mm" in a row's meta line) are not
// times the user picks and do not come here.

#include <QString>
#include <QTime>

#include <optional>

namespace qm {

class AppLocalizations;

// The clock of a language: English reads 12-hour ("6:00 PM"), Chinese 24-hour ("18:00"). A given
// `twelveHour` (a user's choice) overrides the language's habit.
bool usesTwelveHourClock(const AppLocalizations& strings, std::optional<bool> twelveHour = std::nullopt);

// The QTime pattern of that clock ("h:mm AP" or "HH:mm"), for a text and for a time field alike.
QString timeOfDayPattern(const AppLocalizations& strings, std::optional<bool> twelveHour = std::nullopt);

// `time` in that pattern; the AM/PM markers are "AM"/"PM" in both languages.
QString formatTimeOfDay(QTime time, const AppLocalizations& strings, std::optional<bool> twelveHour = std::nullopt);

}  // namespace qm
