#pragma once

#include <QDate>
#include <QDateTime>

namespace qm::encoding {

// Instants are whole seconds since the epoch; milliseconds are truncated toward zero.
inline qint64 toSeconds(const QDateTime& t) {
  return t.toMSecsSinceEpoch() / 1000;
}
// Read back as local time.
inline QDateTime fromSeconds(qint64 s) {
  return QDateTime::fromSecsSinceEpoch(s);
}

// A calendar date is stored as 00:00 UTC of that date and recovered from UTC fields, so that zones
// west of UTC (whose local fields fall on the previous day) still read the same date.
inline QDateTime dateToInstant(const QDate& d) {
  return QDateTime(d, QTime(0, 0), Qt::UTC).toLocalTime();
}
inline QDate instantToDate(const QDateTime& t) {
  return t.toUTC().date();
}

}  // namespace qm::encoding
