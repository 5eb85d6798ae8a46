#include "data/export/calendar_export.h"

#include "data/export/target_file.h"
#include "data/local/encoding.h"
#include "data/local/records.h"
#include "data/local/sql.h"
#include "data/models/repeat_config.h"
#include "data/models/repeat_rules.h"
#include "data/repositories/tags.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <SQLiteCpp/Database.h>
#include <libical/ical.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace qm {
namespace {

using ComponentPtr = std::unique_ptr<icalcomponent, decltype(&icalcomponent_free)>;

QByteArray utf8(const QString& text) {
  return text.toUtf8();
}

// A text value as RFC 5545 allows it: no control character but tab and line feed. A CR LF or a lone
// CR is a line break; the others (NUL, which would end the C string early, ESC, BEL, DEL, C1) are
// dropped.
QString safeText(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text.at(i).unicode();
    if (c == u'\r') {
      out += QLatin1Char('\n');
      if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) ++i;
    } else if (c == u'\t' || c == u'\n' || (c >= 0x20 && c < 0x7f) || c > 0x9f) {
      out += QChar(c);
    }
  }
  return out;
}

icaltimetype dateValue(const QDate& date) {
  icaltimetype t = icaltime_null_date();
  t.year = date.year();
  t.month = date.month();
  t.day = date.day();
  t.is_date = 1;
  return t;
}

// A floating date-time: the local wall-clock fields, no zone.
icaltimetype localValue(const QDateTime& instant) {
  const QDateTime local = instant.toLocalTime();
  icaltimetype t = icaltime_null_time();
  t.year = local.date().year();
  t.month = local.date().month();
  t.day = local.date().day();
  t.hour = local.time().hour();
  t.minute = local.time().minute();
  t.second = local.time().second();
  t.is_date = 0;
  return t;
}

icaltimetype utcValue(const QDateTime& instant) {
  return icaltime_from_timet_with_zone(static_cast<time_t>(instant.toSecsSinceEpoch()), 0,
                                       icaltimezone_get_utc_timezone());
}

// The wall-clock reading of a local instant as a zone-less value, so that differences count calendar
// days and clock hours: a day across a daylight-saving change is still one day.
QDateTime wallClock(const QDateTime& instant) {
  const QDateTime local = instant.toLocalTime();
  return QDateTime(local.date(), local.time(), Qt::UTC);
}

// The wall-clock moment DUE stands for: 00:00 of the day of an all-day deadline.
QDateTime dueWallClock(const Task& task) {
  if (task.deadlineIsDateOnly) return QDateTime(repeat::calendarDateOf(*task.deadline), QTime(0, 0), Qt::UTC);
  return wallClock(*task.deadline);
}

icaltimetype dueValue(const Task& task) {
  if (task.deadlineIsDateOnly) return dateValue(repeat::calendarDateOf(*task.deadline));
  return localValue(*task.deadline);
}

QString weekdayCode(int weekday) {
  static const char* const codes[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
  return weekday >= 1 && weekday <= 7 ? QString::fromLatin1(codes[weekday - 1]) : QString();
}

// Quillmere moves a day past the month's end to its last day; RRULE says that with the largest of the
// days that exist.
QString monthDayPart(int day) {
  if (day <= 28) return QStringLiteral("BYMONTHDAY=%1").arg(day);
  QStringList days;
  for (int d = 28; d <= day; ++d) days << QString::number(d);
  return QStringLiteral("BYMONTHDAY=%1;BYSETPOS=-1").arg(days.join(QLatin1Char(',')));
}

// Whether this libical can expand a Chinese-calendar rule (RFC 7529): it needs ICU.
bool chineseCalendarAvailable() {
  static const bool available = [] {
    struct icalrecurrencetype rule = icalrecurrencetype_from_string("RSCALE=CHINESE;FREQ=YEARLY");
    icalrecur_iterator* it =
        rule.freq == ICAL_YEARLY_RECURRENCE ? icalrecur_iterator_new(rule, icaltime_from_string("20260217")) : nullptr;
    free(rule.rscale);
    icalerror_clear_errno();
    if (!it) return false;
    icalrecur_iterator_free(it);
    return true;
  }();
  return available;
}

// The date on which `left` occurrences from `occurrence` on end, by Quillmere's own date arithmetic;
// stops early once past `end`.
QDate lastCounted(const Task& rule, const Task& occurrence, qint64 left, const QDate& end) {
  std::optional<QDateTime> date = occurrence.repeatInstanceDate ? occurrence.repeatInstanceDate : occurrence.deadline;
  const std::optional<RepeatConfig> cfg = RepeatConfig::fromJsonString(rule.repeatConfig);
  for (qint64 k = 1; k < left && date && repeat::calendarDateOf(*date) <= end; ++k) {
    date = repeat::nextOccurrence(*rule.repeatType, cfg, *date);
  }
  return date ? repeat::calendarDateOf(*date) : end;
}

// The RRULE text of a rule, or nothing when it has none in iCalendar terms. `left`: how many
// occurrences remain, this one included, when the rule ends after a number of them.
std::optional<QString> ruleText(const Task& rule, const Task& occurrence, std::optional<qint64> left) {
  const QString type = rule.repeatType.value_or(QString());
  const std::optional<RepeatConfig> cfg = RepeatConfig::fromJsonString(rule.repeatConfig);
  QList<int> days = cfg && cfg->days ? *cfg->days : QList<int>{};
  std::sort(days.begin(), days.end());
  days.erase(std::unique(days.begin(), days.end()), days.end());
  QString text;
  if (type == QLatin1String("daily")) {
    text = QStringLiteral("FREQ=DAILY");
  } else if (type == QLatin1String("weekly")) {
    text = QStringLiteral("FREQ=WEEKLY");
    QStringList codes;
    for (int d : days) {
      if (!weekdayCode(d).isEmpty()) codes << weekdayCode(d);
    }
    if (!codes.isEmpty()) text += QStringLiteral(";BYDAY=") + codes.join(QLatin1Char(','));
  } else if (type == QLatin1String("monthly")) {
    text = QStringLiteral("FREQ=MONTHLY");
    days.removeIf([](int d) { return d < 1 || d > 31; });
    if (days.size() == 1) {
      text += QLatin1Char(';') + monthDayPart(days.first());
    } else if (days.size() > 1) {
      QStringList list;
      for (int d : days) list << QString::number(d);
      text += QStringLiteral(";BYMONTHDAY=") + list.join(QLatin1Char(','));
    } else {
      text += QLatin1Char(';') + monthDayPart(dueWallClock(occurrence).date().day());
    }
  } else if (type == QLatin1String("yearly")) {
    text = QStringLiteral("FREQ=YEARLY");
  } else if (type == QLatin1String("yearly_lunar") && chineseCalendarAvailable()) {
    // RFC 7529: without BYMONTH and BYMONTHDAY the Chinese month and day of DTSTART repeat. A 30th
    // that a year's month lacks falls back to the 29th, a leap month to its plain month.
    text = QStringLiteral("RSCALE=CHINESE;FREQ=YEARLY;SKIP=BACKWARD");
    if (cfg && cfg->lunarMonth && cfg->lunarDay && *cfg->lunarMonth >= 1 && *cfg->lunarMonth <= 12 &&
        *cfg->lunarDay >= 1 && *cfg->lunarDay <= 30) {
      text += QStringLiteral(";BYMONTH=%1;BYMONTHDAY=%2").arg(*cfg->lunarMonth).arg(*cfg->lunarDay);
    }
  } else {
    return std::nullopt;  // not a rule, or a lunar one this libical cannot write
  }
  const std::optional<QDate> end =
      rule.repeatEndDate ? std::optional(repeat::calendarDateOf(*rule.repeatEndDate)) : std::nullopt;
  // RFC 5545 allows COUNT or UNTIL, not both: with both, whichever ends the series first.
  if (left && !(end && lastCounted(rule, occurrence, *left, *end) > *end)) {
    text += QStringLiteral(";COUNT=%1").arg(*left);
  } else if (end) {
    // UNTIL takes the form of DTSTART: a date, or a floating date-time at the end of that day.
    text += occurrence.deadlineIsDateOnly
                ? QStringLiteral(";UNTIL=%1").arg(end->toString(QStringLiteral("yyyyMMdd")))
                : QStringLiteral(";UNTIL=%1T235959").arg(end->toString(QStringLiteral("yyyyMMdd")));
  }
  return text;
}

void addText(icalcomponent* comp, icalproperty* (*make)(const char*), const QString& text) {
  icalcomponent_add_property(comp, make(utf8(safeText(text)).constData()));
}

// The reminder's distance from DUE as whole calendar days plus the wall-clock rest, so it keeps its
// clock time across a daylight-saving change ("a week before 10:00" is -P7D, not -P6DT23H).
icaldurationtype leadBefore(const Task& task) {
  qint64 secs = dueWallClock(task).secsTo(wallClock(*task.reminderAt));
  icaldurationtype d = icaldurationtype_null_duration();
  d.is_neg = secs < 0 ? 1 : 0;
  secs = std::abs(secs);
  d.days = static_cast<unsigned>(secs / 86400);
  d.hours = static_cast<unsigned>(secs % 86400 / 3600);
  d.minutes = static_cast<unsigned>(secs % 3600 / 60);
  d.seconds = static_cast<unsigned>(secs % 60);
  return d;
}

icalcomponent* alarmFor(const Task& task) {
  icalcomponent* alarm = icalcomponent_new(ICAL_VALARM_COMPONENT);
  icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
  addText(alarm, icalproperty_new_description, task.title);
  struct icaltriggertype trigger = icaltriggertype_from_int(0);
  trigger.duration = leadBefore(task);
  icalproperty* prop = icalproperty_new_trigger(trigger);
  icalproperty_add_parameter(prop, icalparameter_new_related(ICAL_RELATED_END));
  icalcomponent_add_property(alarm, prop);
  return alarm;
}

icalcomponent* todoFor(const Task& task, const QString& uid, const std::optional<QString>& rrule,
                       const std::optional<QString>& parentUid, const icaltimetype& stamp) {
  icalcomponent* todo = icalcomponent_new(ICAL_VTODO_COMPONENT);
  addText(todo, icalproperty_new_uid, uid);
  icalcomponent_add_property(todo, icalproperty_new_dtstamp(stamp));
  icalcomponent_add_property(todo, icalproperty_new_created(utcValue(task.createdAt)));
  icalcomponent_add_property(todo, icalproperty_new_lastmodified(utcValue(task.updatedAt)));
  addText(todo, icalproperty_new_summary, task.title);
  if (task.notes && !task.notes->isEmpty()) addText(todo, icalproperty_new_description, *task.notes);
  for (const QString& tag : decodeTags(task.tags)) addText(todo, icalproperty_new_categories, tag);
  icalcomponent_add_property(todo, icalproperty_new_status(ICAL_STATUS_NEEDSACTION));
  const icaltimetype due = dueValue(task);
  if (rrule) {
    icalcomponent_add_property(todo, icalproperty_new_dtstart(due));
    const QByteArray rule = utf8(*rrule);
    struct icalrecurrencetype recur = icalrecurrencetype_from_string(rule.constData());
    icalcomponent_add_property(todo, icalproperty_new_rrule(recur));
    free(recur.rscale);  // the property holds its own copy
  }
  icalcomponent_add_property(todo, icalproperty_new_due(due));
  if (parentUid) {
    icalproperty* related = icalproperty_new_relatedto(utf8(*parentUid).constData());
    icalproperty_add_parameter(related, icalparameter_new_reltype(ICAL_RELTYPE_PARENT));
    icalcomponent_add_property(todo, related);
  }
  if (task.reminderAt) icalcomponent_add_component(todo, alarmFor(task));
  return todo;
}

// An occurrence belongs to its series only while its own type repeats: one made one-off keeps the
// series' id but has left it. Subtasks copied into an occurrence are never occurrences.
bool belongsToSeries(const Task& t) {
  return !t.parentId && repeat::isRepeating(t.repeatType);
}

// How many occurrences a series that ends after a number of them still has, `occurrence` included:
// those of its date or later that exist, and those completions will still make. Generation makes one
// while fewer live top-level rows of the series exist than the count (those made one-off count too).
std::optional<qint64> occurrencesLeft(SQLite::Database& db, const Task& rule, const Task& occurrence,
                                      const QString& seriesKey) {
  if (!rule.repeatCount) return std::nullopt;
  const QString series = QStringLiteral(
      "SELECT COUNT(*) FROM tasks WHERE repeat_template_id = ? AND parent_id IS NULL AND deleted_at IS NULL");
  const qint64 made = sql::selectInt(db, series, {seriesKey}).value_or(0);
  const std::optional<QDateTime> from =
      occurrence.repeatInstanceDate ? occurrence.repeatInstanceDate : occurrence.deadline;
  const qint64 later =
      sql::selectInt(
          db,
          series + QStringLiteral(" AND id <> ? AND repeat_type IS NOT NULL AND repeat_type NOT IN ('', 'none') "
                                  "AND repeat_instance_date > ?"),
          {seriesKey, occurrence.id, encoding::toSeconds(*from)})
          .value_or(0);
  return 1 + later + std::max<qint64>(0, *rule.repeatCount - made);
}

}  // namespace

QByteArray calendarText(SQLite::Database& db, const QDateTime& now, const std::optional<QString>& owner,
                        qint64* todos) {
  const QString where =
      QStringLiteral("WHERE deleted_at IS NULL AND is_completed = 0 AND is_template = 0 AND deadline IS NOT NULL ");
  const QString order = QStringLiteral(" ORDER BY deadline, id");
  const QList<Task> open =
      owner ? sql::selectRecords<Task>(db, where + QStringLiteral("AND user_id = ?") + order, {*owner})
            : sql::selectRecords<Task>(db, where + QStringLiteral("AND user_id IS NULL") + order);
  // The rule of a series lives on its template; a legacy rule on the occurrence itself.
  QHash<QString, Task> templates;
  for (const Task& t : open) {
    if (belongsToSeries(t) && t.repeatTemplateId && !templates.contains(*t.repeatTemplateId)) {
      if (auto tpl = sql::selectOne<Task>(db, QStringLiteral("WHERE id = ?"), {*t.repeatTemplateId})) {
        templates.insert(*t.repeatTemplateId, *tpl);
      }
    }
  }

  ComponentPtr calendar(icalcomponent_new(ICAL_VCALENDAR_COMPONENT), icalcomponent_free);
  icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
  icalcomponent_add_property(calendar.get(), icalproperty_new_prodid("-//Quillmere//Quillmere//EN"));
  icalcomponent_add_property(calendar.get(), icalproperty_new_calscale("GREGORIAN"));
  const icaltimetype stamp = utcValue(now);

  // The UID each exported task goes by (a series' occurrence by its series).
  QHash<QString, QString> uidOf;
  QSet<QString> seriesDone;
  struct Entry {
    const Task* task;
    QString uid;
    std::optional<QString> rrule;
  };
  QList<Entry> entries;
  for (const Task& t : open) {
    const Task* rule = nullptr;
    QString seriesKey;
    if (belongsToSeries(t)) {
      // As generation does: the live template's rule, else the occurrence's own copy of it.
      seriesKey = t.repeatTemplateId.value_or(t.id);
      const auto tpl = templates.constFind(seriesKey);
      rule = tpl != templates.cend() && !tpl->deletedAt && repeat::isRepeating(tpl->repeatType) ? &*tpl : &t;
    }
    if (rule) {
      if (seriesDone.contains(seriesKey)) continue;  // the earliest open occurrence stands for it
      seriesDone.insert(seriesKey);
      uidOf.insert(t.id, seriesKey);
      entries.append({&t, seriesKey, ruleText(*rule, t, occurrencesLeft(db, *rule, t, seriesKey))});
    } else {
      uidOf.insert(t.id, t.id);
      entries.append({&t, t.id, std::nullopt});
    }
  }
  for (const Entry& e : entries) {
    std::optional<QString> parentUid;
    if (e.task->parentId && uidOf.contains(*e.task->parentId)) parentUid = uidOf.value(*e.task->parentId);
    icalcomponent_add_component(calendar.get(), todoFor(*e.task, e.uid, e.rrule, parentUid, stamp));
  }
  if (todos) *todos = entries.size();
  char* text = icalcomponent_as_ical_string_r(calendar.get());
  QByteArray bytes(text);
  free(text);
  return bytes;
}

CalendarSummary exportCalendar(SQLite::Database& db, const QString& file, const QDateTime& now,
                               const std::optional<QString>& owner) {
  const char* storeName = sqlite3_db_filename(db.getHandle(), "main");
  const QString target = QFileInfo(file).absoluteFilePath();
  refuseStoreAsTarget(target, storeName ? QString::fromUtf8(storeName) : QString());
  TargetFile out(target);
  CalendarSummary summary{target, 0};
  QByteArray text;
  try {
    text = calendarText(db, now, owner, &summary.todos);
  } catch (const std::exception& e) {
    throw ExportError(ExportError::Kind::StoreUnreadable, storeName ? QString::fromUtf8(storeName) : QString(),
                      QString::fromUtf8(e.what()));
  }
  out.write(text);
  out.commit();
  return summary;
}

}  // namespace qm
