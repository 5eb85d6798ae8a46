#include "data/models/repeat_rules.h"

#include "data/local/encoding.h"

#include <QUuid>

#include <algorithm>

namespace qm::repeat {

namespace {

constexpr qint64 kDaySecs = 24 * 60 * 60;

const QString& daily() {
  static const QString s = QStringLiteral("daily");
  return s;
}
const QString& weekly() {
  static const QString s = QStringLiteral("weekly");
  return s;
}
const QString& monthly() {
  static const QString s = QStringLiteral("monthly");
  return s;
}
const QString& yearly() {
  static const QString s = QStringLiteral("yearly");
  return s;
}
const QString& yearlyLunar() {
  static const QString s = QStringLiteral("yearly_lunar");
  return s;
}

// The rule's days, sorted, without repeats and without values outside 1..max. Rows can arrive from
// other devices or older versions, so an unsorted list must not skip days, and a stray value must not
// throw a date months away; an empty result means "no days".
QList<int> usableDays(const std::optional<RepeatConfig>& cfg, int max) {
  QList<int> out;
  if (!cfg || !cfg->days) return out;
  for (int d : *cfg->days)
    if (d >= 1 && d <= max) out.append(d);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

QDate firstOfNextMonth(const QDate& d) {
  return QDate(d.year(), d.month(), 1).addMonths(1);
}

// Day `day` of the month starting at `first`, or that month's last day when it has fewer days.
QDate clampedDay(const QDate& first, int day) {
  return QDate(first.year(), first.month(), std::min(day, first.daysInMonth()));
}

QDateTime atDays(const QDateTime& base, qint64 days) {
  return base.addSecs(days * kDaySecs).toLocalTime();
}

QString uuidV5(const QString& name) {
  static const QUuid urlNamespace(QStringLiteral("6ba7b811-9dad-11d1-80b4-00c04fd430c8"));
  return QUuid::createUuidV5(urlNamespace, name).toString(QUuid::WithoutBraces);
}

}  // namespace

bool isRepeating(const std::optional<QString>& type) {
  return type && !type->isEmpty() && *type != QLatin1String("none");
}

QDate firstDueDate(const QString& type, const std::optional<RepeatConfig>& cfg, const QDate& from) {
  QDate due = from;
  if (type == weekly()) {
    const QList<int> days = usableDays(cfg, 7);
    if (!days.isEmpty()) {
      const int w = from.dayOfWeek();
      const auto it = std::find_if(days.cbegin(), days.cend(), [w](int d) { return d >= w; });
      due = it != days.cend() ? from.addDays(*it - w) : from.addDays(days.first() - w + 7);
    }
  } else if (type == monthly()) {
    const QList<int> days = usableDays(cfg, 31);
    if (!days.isEmpty()) {
      const int dim = from.daysInMonth();
      const auto it = std::find_if(days.cbegin(), days.cend(), [&](int d) { return d >= from.day() && d <= dim; });
      due =
          it != days.cend() ? QDate(from.year(), from.month(), *it) : clampedDay(firstOfNextMonth(from), days.first());
    }
  }
  return due;
}

QDateTime initialDeadline(const QString& type, const std::optional<RepeatConfig>& cfg, const QDateTime& now) {
  return encoding::dateToInstant(firstDueDate(type, cfg, now.toLocalTime().date()));
}

std::optional<QDateTime> nextOccurrence(const QString& type, const std::optional<RepeatConfig>& cfg,
                                        const QDateTime& base) {
  if (!base.isValid()) return std::nullopt;
  const QDate b = base.toUTC().date();

  if (type == daily()) return atDays(base, 1);
  if (type == weekly()) {
    const QList<int> days = usableDays(cfg, 7);
    if (days.isEmpty()) return atDays(base, 7);
    const int w = b.dayOfWeek();
    const auto it = std::find_if(days.cbegin(), days.cend(), [w](int d) { return d > w; });
    return atDays(base, it != days.cend() ? *it - w : days.first() - w + 7);
  }
  if (type == monthly()) {
    const QList<int> days = usableDays(cfg, 31);
    if (days.isEmpty()) return encoding::dateToInstant(clampedDay(firstOfNextMonth(b), b.day()));
    const int dim = b.daysInMonth();
    const auto it = std::find_if(days.cbegin(), days.cend(), [&](int d) { return d > b.day() && d <= dim; });
    if (it != days.cend()) return encoding::dateToInstant(QDate(b.year(), b.month(), *it));
    return encoding::dateToInstant(clampedDay(firstOfNextMonth(b), days.first()));
  }
  if (type == yearly() || type == yearlyLunar()) {
    const QDate same(b.year() + 1, b.month(), b.day());
    return encoding::dateToInstant(same.isValid() ? same : QDate(b.year() + 1, 3, 1));
  }
  return std::nullopt;
}

QDateTime nextDeadline(const Task& instance, const QDateTime& nextDate) {
  if (!instance.deadline || instance.deadlineIsDateOnly) return nextDate;
  // A timed deadline keeps its local time of day and its distance in days from the instance's date.
  // Adding the raw span instead would move the time by an hour across a daylight-saving change, and
  // for a date taken from a timed value (rows from before the calendar-date encoding) would land at
  // 00:00 UTC, the previous evening in zones west of UTC.
  const QDateTime deadline = instance.deadline->toLocalTime();
  const QDate ownDate = encoding::instantToDate(instance.repeatInstanceDate.value_or(*instance.deadline));
  const qint64 dayShift = ownDate.daysTo(deadline.date());
  const QDate day = encoding::instantToDate(nextDate).addDays(dayShift);
  const QDateTime wallClock(day, deadline.time(), Qt::LocalTime);
  if (wallClock.isValid() && wallClock.date() == day) return wallClock;
  // That time does not exist on that day (skipped by a clock change): keep the exact span instead.
  const QDateTime reference = instance.repeatInstanceDate.value_or(*instance.deadline);
  return nextDate.addMSecs(reference.msecsTo(*instance.deadline)).toLocalTime();
}

std::optional<QDateTime> shiftedReminder(const std::optional<QDateTime>& deadline,
                                         const std::optional<QDateTime>& reminder, const QDateTime& newDeadline) {
  if (!deadline || !reminder) return std::nullopt;
  return newDeadline.addMSecs(-reminder->msecsTo(*deadline)).toLocalTime();
}

std::optional<QDateTime> nextReminder(const Task& from, const QDateTime& newDeadline) {
  if (!from.deadline || !from.reminderAt) return std::nullopt;
  if (!from.deadlineIsDateOnly) return shiftedReminder(from.deadline, from.reminderAt, newDeadline);
  const QDateTime reminder = from.reminderAt->toLocalTime();
  const qint64 dayOffset = calendarDateOf(*from.deadline).daysTo(reminder.date());
  const QDate day = calendarDateOf(newDeadline).addDays(dayOffset);
  const QDateTime wallClock(day, reminder.time(), Qt::LocalTime);
  if (wallClock.isValid() && wallClock.date() == day && wallClock.time() == reminder.time()) return wallClock;
  // That time is skipped by a clock change on that day: as long after midnight as it would have been.
  return QDateTime(day, QTime(0, 0), Qt::LocalTime).addMSecs(reminder.time().msecsSinceStartOfDay());
}

QDate calendarDateOf(const QDateTime& instant) {
  const QDateTime utc = instant.toUTC();
  if (utc.time() == QTime(0, 0)) return utc.date();
  return instant.toLocalTime().date();
}

QDate lastSupportedDate() {
  return QDate(9999, 12, 31);
}

bool isSupportedInstant(const QDateTime& instant) {
  if (!instant.isValid()) return false;
  const QDate first(1, 1, 1);
  const QDate utc = instant.toUTC().date();
  const QDate local = instant.toLocalTime().date();
  return utc >= first && utc <= lastSupportedDate() && local >= first && local <= lastSupportedDate();
}

QString instanceId(const QString& templateId, const QDateTime& instanceDate) {
  return uuidV5(templateId + QLatin1Char('|') + instanceDate.toUTC().toString(Qt::ISODateWithMs));
}

QString subtaskCopyId(const QString& newParentId, const QString& sourceId) {
  return uuidV5(newParentId + QLatin1Char('|') + sourceId);
}

}  // namespace qm::repeat
