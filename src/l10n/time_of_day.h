#pragma once

#include <QString>
#include <QTime>

#include <functional>

namespace qm {

// The one way a time of day is written on screen (history rows, details). By default the locale's
// short time form of the language ("en": 9:05 AM, "zh": 09:05); a setting may install its own form
// (a 12- or 24-hour clock) and every caller follows it. Set from the main thread only.
using TimeOfDayFormatter = std::function<QString(const QTime& time, const QString& languageCode)>;

QString formatTimeOfDay(const QTime& time, const QString& languageCode);
// An empty formatter restores the locale's form.
void setTimeOfDayFormatter(TimeOfDayFormatter formatter);

}  // namespace qm
