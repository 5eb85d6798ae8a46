#pragma once

#include "data/local/records.h"

#include <QDateTime>
#include <QString>

namespace qm::test {

// A task row with its required columns (id, title = id, created_at = updated_at = `at`); tests set
// the columns they care about.
TaskPatch taskRow(const QString& id, const QDateTime& at = QDateTime::fromSecsSinceEpoch(1'741'176'000));

// 00:00 UTC of a calendar date, the store's encoding of a date without a time of day.
QDateTime calendarDate(int year, int month, int day);
// A wall-clock time in the process's current time zone (TZ).
QDateTime localTime(int year, int month, int day, int hour, int minute = 0);

}  // namespace qm::test
