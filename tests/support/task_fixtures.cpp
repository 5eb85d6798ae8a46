/*
 * Small builders for task tests: a minimal task patch, a calendar date turned into the store's
 * instant by encoding::dateToInstant, and a wall-clock time in the local zone.
 */
#include "support/task_fixtures.h"

#include "data/local/encoding.h"

namespace qm::test {

TaskPatch taskRow(const QString& id, const QDateTime& at) {
  TaskPatch p;
  p.id = id;
  p.title = id;
  p.createdAt = at;
  p.updatedAt = at;
  return p;
}

QDateTime calendarDate(int year, int month, int day) {
  return encoding::dateToInstant(QDate(year, month, day));
}

QDateTime localTime(int year, int month, int day, int hour, int minute) {
  return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::LocalTime);
}

}  // namespace qm::test
