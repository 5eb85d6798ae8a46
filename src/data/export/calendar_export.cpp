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
#include <memory>

namespace qm {
namespace {

using ComponentPtr = std::unique_ptr<icalcomponent, decltype(&icalcomponent_free)>;

QByteArray utf8(const QString& text) {
  return text.toUtf8();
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

// The moment DUE stands for, in local time: the start of the day of an all-day deadline.
QDateTime dueMoment(const Task& task) {
  if (task.deadlineIsDateOnly) return repeat::calendarDateOf(*task.deadline).startOfDay();
  return task.deadline->toLocalTime();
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

// The RRULE text of a rule, or nothing when it has none in iCalendar terms.
std::optional<QString> ruleText(const Task& rule, const Task& occurrence) {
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
      text += QLatin1Char(';') + monthDayPart(dueMoment(occurrence).date().day());
    }
  } else if (type == QLatin1String("yearly")) {
    text = QStringLiteral("FREQ=YEARLY");
  } else {
    return std::nullopt;  // lunar, or not a rule
  }
  if (rule.repeatEndDate) {
    const QDate end = repeat::calendarDateOf(*rule.repeatEndDate);
    // UNTIL takes the form of DTSTART: a date, or a floating date-time at the end of that day.
    text += occurrence.deadlineIsDateOnly ? QStringLiteral(";UNTIL=%1").arg(end.toString(QStringLiteral("yyyyMMdd")))
                                          : QStringLiteral(";UNTIL=%1T235959").arg(end.toString(QStringLiteral("yyyyMMdd")));
  }
  return text;
}

void addText(icalcomponent* comp, icalproperty* (*make)(const char*), const QString& text) {
  icalcomponent_add_property(comp, make(utf8(text).constData()));
}

icalcomponent* alarmFor(const Task& task) {
  icalcomponent* alarm = icalcomponent_new(ICAL_VALARM_COMPONENT);
  icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
  addText(alarm, icalproperty_new_description, task.title);
  struct icaltriggertype trigger = icaltriggertype_from_int(0);
  trigger.duration = icaldurationtype_from_int(static_cast<int>(dueMoment(task).secsTo(task.reminderAt->toLocalTime())));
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
    icalcomponent_add_property(todo, icalproperty_new_rrule(icalrecurrencetype_from_string(rule.constData())));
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

}  // namespace

QByteArray calendarText(SQLite::Database& db, const QDateTime& now, qint64* todos) {
  const QList<Task> open = sql::selectRecords<Task>(
      db, QStringLiteral("WHERE deleted_at IS NULL AND is_completed = 0 AND is_template = 0 AND deadline IS NOT NULL "
                         "ORDER BY deadline, id"));
  // The rule of a series lives on its template; a legacy rule on the occurrence itself.
  QHash<QString, Task> templates;
  for (const Task& t : open) {
    if (t.repeatTemplateId && !templates.contains(*t.repeatTemplateId)) {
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
    const bool topLevel = !t.parentId;
    const Task* rule = nullptr;
    QString seriesKey;
    if (topLevel && t.repeatTemplateId && templates.contains(*t.repeatTemplateId)) {
      rule = &templates[*t.repeatTemplateId];
      seriesKey = *t.repeatTemplateId;
    } else if (topLevel && repeat::isRepeating(t.repeatType)) {
      rule = &t;
      seriesKey = t.id;
    }
    if (rule && repeat::isRepeating(rule->repeatType)) {
      if (seriesDone.contains(seriesKey)) continue;  // the earliest open occurrence stands for it
      seriesDone.insert(seriesKey);
      uidOf.insert(t.id, seriesKey);
      entries.append({&t, seriesKey, ruleText(*rule, t)});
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

CalendarSummary exportCalendar(SQLite::Database& db, const QString& file, const QDateTime& now) {
  const char* storeName = sqlite3_db_filename(db.getHandle(), "main");
  const QString target = QFileInfo(file).absoluteFilePath();
  refuseStoreAsTarget(target, storeName ? QString::fromUtf8(storeName) : QString());
  TargetFile out(target);
  CalendarSummary summary{target, 0};
  QByteArray text;
  try {
    text = calendarText(db, now, &summary.todos);
  } catch (const std::exception& e) {
    throw ExportError(ExportError::Kind::StoreUnreadable, storeName ? QString::fromUtf8(storeName) : QString(),
                      QString::fromUtf8(e.what()));
  }
  out.write(text);
  out.commit();
  return summary;
}

}  // namespace qm
