// The calendar export: open tasks with a deadline as VTODOs that libical's own parser and restriction
// check accept without a single error, carrying the due date, the reminder and the series rule.

#include "data/export/calendar_export.h"
#include "data/export/store_exports.h"
#include "support/await.h"
#include "support/task_fixtures.h"
#include "support/task_repository_fixture.h"

#include <libical/ical.h>

#include <QFile>
#include <QHash>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace qm {
namespace {

using test::await;
using test::calendarDate;
using test::localTime;

using CalendarPtr = std::unique_ptr<icalcomponent, decltype(&icalcomponent_free)>;

QDateTime local(int y, int m, int d, int h, int min) {
  return QDateTime(QDate(y, m, d), QTime(h, min));
}

QString propertyText(icalcomponent* c, icalproperty_kind kind) {
  icalproperty* p = icalcomponent_get_first_property(c, kind);
  if (!p) return {};
  char* text = icalproperty_as_ical_string_r(p);
  QString s = QString::fromUtf8(text).trimmed();
  free(text);
  // Unfold: a line break followed by one space continues the line.
  return s.replace(QStringLiteral("\r\n "), QString());
}

class CalendarExportTest : public test::TaskRepositoryFixture {
 protected:
  CalendarExportTest() { clock.set(local(2026, 3, 7, 12, 0)); }

  Task create(const QString& title, NewTaskOptions o) { return await(repo.create(title, o)); }

  // The calendar as libical reads it back; fails the test unless it is free of errors.
  CalendarPtr exported(QByteArray* text) {
    const QString file = dir.file(QStringLiteral("calendar.ics"));
    await(exportCalendarAsync(db, file, std::nullopt));
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    *text = f.readAll();
    CalendarPtr calendar(icalparser_parse_string(text->constData()), icalcomponent_free);
    EXPECT_TRUE(calendar);
    if (calendar) {
      EXPECT_EQ(icalrestriction_check(calendar.get()), 1) << text->toStdString();
      EXPECT_EQ(icalcomponent_count_errors(calendar.get()), 0) << text->toStdString();
    }
    return calendar;
  }
};

// Every property line of a component and its alarms, unfolded.
QStringList propertyLines(icalcomponent* c) {
  QStringList lines;
  for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_ANY_PROPERTY); p;
       p = icalcomponent_get_next_property(c, ICAL_ANY_PROPERTY)) {
    char* text = icalproperty_as_ical_string_r(p);
    lines << QString::fromUtf8(text).replace(QStringLiteral("\r\n "), QString()).trimmed();
    free(text);
  }
  for (icalcomponent* a = icalcomponent_get_first_component(c, ICAL_VALARM_COMPONENT); a;
       a = icalcomponent_get_next_component(c, ICAL_VALARM_COMPONENT)) {
    lines += propertyLines(a);
  }
  return lines;
}

// The dates a to-do's rule yields from its DTSTART, at most `max` of them.
QStringList ruleDates(icalcomponent* todo, int max) {
  QStringList dates;
  icalproperty* rrule = icalcomponent_get_first_property(todo, ICAL_RRULE_PROPERTY);
  if (!rrule) return dates;
  icalrecur_iterator* it = icalrecur_iterator_new(icalproperty_get_rrule(rrule), icalcomponent_get_dtstart(todo));
  if (!it) return {QStringLiteral("rule not expandable")};
  for (int k = 0; k < max; ++k) {
    const icaltimetype t = icalrecur_iterator_next(it);
    if (icaltime_is_null_time(t)) break;
    dates << QString::asprintf("%04d%02d%02d", t.year, t.month, t.day);
  }
  icalrecur_iterator_free(it);
  return dates;
}

TEST_F(CalendarExportTest, OpenDeadlinesBecomeValidTodosWithAlarmsAndRules) {
  const QString longTitle = QStringLiteral("交周报，整理本周的番茄与土豆，再写下周计划 🍅 ") + QString(30, QChar(0x571F));
  NewTaskOptions allDay;
  allDay.deadline = QDateTime(QDate(2026, 3, 10), QTime(0, 0), Qt::UTC);
  allDay.deadlineIsDateOnly = true;
  allDay.reminderAt = local(2026, 3, 9, 9, 0);
  allDay.notes = QStringLiteral("notes, with; semicolons\nand lines");
  const Task a = create(longTitle + QStringLiteral(" #work"), allDay);

  NewTaskOptions timed;
  timed.deadline = local(2026, 3, 8, 18, 30);
  timed.reminderAt = local(2026, 3, 8, 18, 0);
  const Task b = create(QStringLiteral("Call \"Ann\", then Bob"), timed);
  NewTaskOptions child = timed;
  child.parentId = b.id;
  child.reminderAt.reset();
  create(QStringLiteral("prepare notes"), child);

  NewTaskOptions weekly;
  weekly.deadline = local(2026, 3, 9, 8, 0);
  weekly.repeatType = QStringLiteral("weekly");
  weekly.repeatConfig = RepeatConfig{QList<int>{3, 1}, std::nullopt, std::nullopt};
  weekly.repeatEndDate = QDateTime(QDate(2026, 6, 30), QTime(0, 0), Qt::UTC);
  create(QStringLiteral("gym"), weekly);
  NewTaskOptions monthly;
  monthly.deadline = QDateTime(QDate(2026, 3, 31), QTime(0, 0), Qt::UTC);
  monthly.deadlineIsDateOnly = true;
  monthly.repeatType = QStringLiteral("monthly");
  monthly.repeatConfig = RepeatConfig{QList<int>{31}, std::nullopt, std::nullopt};
  create(QStringLiteral("rent"), monthly);

  // Left out: done, deleted, no deadline.
  const Task done = create(QStringLiteral("done already"), timed);
  await(repo.complete(done.id));
  const Task gone = create(QStringLiteral("deleted"), timed);
  await(repo.deleteTask(gone.id));
  create(QStringLiteral("someday"), {});

  const QString file = dir.file(QStringLiteral("due.ics"));
  const CalendarSummary summary = await(exportCalendarAsync(db, file, std::nullopt));
  EXPECT_EQ(summary.todos, 5);
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray text = f.readAll();

  std::unique_ptr<icalcomponent, decltype(&icalcomponent_free)> calendar(icalparser_parse_string(text.constData()),
                                                                          icalcomponent_free);
  ASSERT_TRUE(calendar);
  EXPECT_EQ(icalrestriction_check(calendar.get()), 1) << text.toStdString();
  EXPECT_EQ(icalcomponent_count_errors(calendar.get()), 0) << text.toStdString();

  QHash<QString, icalcomponent*> todos;
  for (icalcomponent* c = icalcomponent_get_first_component(calendar.get(), ICAL_VTODO_COMPONENT); c;
       c = icalcomponent_get_next_component(calendar.get(), ICAL_VTODO_COMPONENT)) {
    todos.insert(QString::fromUtf8(icalcomponent_get_summary(c)), c);
  }
  ASSERT_EQ(todos.size(), 5) << text.toStdString();
  struct Expect {
    QString summary;
    QStringList lines;  // property lines the todo must hold, unfolded
  };
  const Expect expects[] = {
      {longTitle,
       {QStringLiteral("DUE;VALUE=DATE:20260310"), QStringLiteral("TRIGGER;RELATED=END:-PT15H"),
        QStringLiteral("CATEGORIES:work"), QStringLiteral("DESCRIPTION:notes\\, with\\; semicolons\\nand lines")}},
      {QStringLiteral("Call \"Ann\", then Bob"),
       {QStringLiteral("DUE:20260308T183000"), QStringLiteral("TRIGGER;RELATED=END:-PT30M"),
        QStringLiteral("UID:") + b.id}},
      {QStringLiteral("prepare notes"), {QStringLiteral("RELATED-TO;RELTYPE=PARENT:") + b.id}},
      {QStringLiteral("gym"),
       {QStringLiteral("DTSTART:20260309T080000"), QStringLiteral("RRULE:FREQ=WEEKLY;UNTIL=20260630T235959;BYDAY=MO,WE")}},
      {QStringLiteral("rent"),
       {QStringLiteral("DTSTART;VALUE=DATE:20260331"),
        QStringLiteral("RRULE:FREQ=MONTHLY;BYMONTHDAY=28,29,30,31;BYSETPOS=-1")}},
  };
  const icalproperty_kind kinds[] = {ICAL_DUE_PROPERTY,         ICAL_TRIGGER_PROPERTY, ICAL_CATEGORIES_PROPERTY,
                                     ICAL_DESCRIPTION_PROPERTY, ICAL_UID_PROPERTY,     ICAL_RELATEDTO_PROPERTY,
                                     ICAL_DTSTART_PROPERTY,     ICAL_RRULE_PROPERTY};
  for (const Expect& e : expects) {
    SCOPED_TRACE(e.summary.toStdString());
    icalcomponent* todo = todos.value(e.summary);
    ASSERT_TRUE(todo);
    QStringList present;
    for (icalproperty_kind k : kinds) present << propertyText(todo, k);
    if (icalcomponent* alarm = icalcomponent_get_first_component(todo, ICAL_VALARM_COMPONENT)) {
      present << propertyText(alarm, ICAL_TRIGGER_PROPERTY);
    }
    for (const QString& line : e.lines) EXPECT_TRUE(present.contains(line)) << present.join('|').toStdString();
  }
  // A series goes by its template's id, so a second import updates the same todo.
  EXPECT_NE(propertyText(todos.value(QStringLiteral("gym")), ICAL_UID_PROPERTY),
            propertyText(todos.value(QStringLiteral("rent")), ICAL_UID_PROPERTY));
}

// Series ends, one-off occurrences, reminders across a daylight-saving change, control characters
// and lunar rules, in zones west and east of UTC. Each case plants its tasks and names the to-dos the
// file must hold: property lines present and absent, and the dates the rule yields as libical reads it
// (all of them when `ends`, else the first ones).
TEST_F(CalendarExportTest, SeriesEndsOneOffsRemindersTextsAndLunarRulesInSeveralZones) {
  struct Todo {
    QString summary;
    QStringList lines;
    QStringList absent;
    QStringList dates = {};
    bool ends = false;
  };
  using Plant = std::function<QList<Todo>(const QString& zone)>;
  auto dateOnly = [](int y, int m, int d) {
    NewTaskOptions o;
    o.deadline = QDateTime(QDate(y, m, d), QTime(0, 0), Qt::UTC);  // its own fields are the date
    o.deadlineIsDateOnly = true;
    return o;
  };
  const Plant plants[] = {
      // "End after 3 times", one done: two left.
      [&](const QString& zone) {
        NewTaskOptions o = dateOnly(2026, 3, 7);
        o.repeatType = "daily";
        o.repeatCount = 3;
        await(repo.complete(create("three times " + zone, o).id));
        return QList<Todo>{{"three times " + zone,
                            {"DTSTART;VALUE=DATE:20260308", "RRULE:FREQ=DAILY;COUNT=2"},
                            {"UNTIL"},
                            {"20260308", "20260309"},
                            true}};
      },
      // A count and an end date: whichever comes first.
      [&](const QString& zone) {
        NewTaskOptions o = dateOnly(2026, 3, 7);
        o.repeatType = "weekly";
        o.repeatCount = 10;
        o.repeatEndDate = calendarDate(2026, 3, 21);
        create("end date first " + zone, o);
        o.repeatCount = 2;
        o.repeatEndDate = calendarDate(2026, 12, 31);
        create("count first " + zone, o);
        return QList<Todo>{
            {"end date first " + zone,
             {"RRULE:FREQ=WEEKLY;UNTIL=20260321"},
             {"COUNT"},
             {"20260307", "20260314", "20260321"},
             true},
            {"count first " + zone, {"RRULE:FREQ=WEEKLY;COUNT=2"}, {"UNTIL"}, {"20260307", "20260314"}, true},
        };
      },
      // An occurrence made one-off has left its series: its own UID, no rule; the series goes on from
      // the next occurrence under the template's UID.
      [&](const QString& zone) {
        NewTaskOptions o = dateOnly(2026, 3, 7);
        o.repeatType = "daily";
        const Task first = create("water plants " + zone, o);
        TaskPatch p;
        p.repeatType = std::optional<QString>(QStringLiteral("none"));
        p.title = "moved plants " + zone;
        await(repo.update(first.id, p));
        return QList<Todo>{
            {"moved plants " + zone, {"UID:" + first.id, "DUE;VALUE=DATE:20260307"}, {"RRULE", "DTSTART"}},
            {"water plants " + zone,
             {"UID:" + *first.repeatTemplateId, "DTSTART;VALUE=DATE:20260308", "RRULE:FREQ=DAILY"},
             {},
             {"20260308", "20260309"}},
        };
      },
      // Reminders by calendar days and clock time, across the March change in New York (the 8th).
      [&](const QString& zone) {
        NewTaskOptions o;
        o.deadline = localTime(2026, 3, 14, 10, 0);
        o.reminderAt = localTime(2026, 3, 7, 10, 0);
        o.repeatType = "weekly";
        create("a week ahead " + zone, o);
        NewTaskOptions d = dateOnly(2026, 3, 9);
        d.reminderAt = localTime(2026, 3, 7, 9, 0);
        create("all day ahead " + zone, d);
        return QList<Todo>{
            {"a week ahead " + zone, {"DUE:20260314T100000", "TRIGGER;RELATED=END:-P7D"}, {}},
            {"all day ahead " + zone, {"DUE;VALUE=DATE:20260309", "TRIGGER;RELATED=END:-P1DT15H"}, {}},
        };
      },
      // Control characters never reach the file; a NUL does not cut the note; CR ends a line.
      [&](const QString& zone) {
        NewTaskOptions o = dateOnly(2026, 3, 10);
        o.notes = QStringLiteral("one\r\ntwo\rthree") + QChar(0) + QStringLiteral("after\x1b[2J\tend");
        create(QStringLiteral("Pay\x1b[31m rent\x07\x7f ") + zone, o);
        return QList<Todo>{{"Pay[31m rent " + zone, {"DESCRIPTION:one\\ntwo\\nthreeafter[2J\tend"}, {}}};
      },
      // Lunar yearly as a Chinese-calendar rule: Mid-Autumn on the 15th of the 8th month.
      [&](const QString& zone) {
        NewTaskOptions o = dateOnly(2026, 9, 25);
        o.repeatType = "yearly_lunar";
        o.repeatConfig = RepeatConfig{std::nullopt, 8, 15};
        create("mid-autumn " + zone, o);
        o.repeatConfig.reset();
        create("lunar from start " + zone, o);
        return QList<Todo>{
            {"mid-autumn " + zone,
             {"DTSTART;VALUE=DATE:20260925", "RRULE:RSCALE=CHINESE;FREQ=YEARLY;BYMONTHDAY=15;BYMONTH=8;SKIP=BACKWARD"},
             {},
             {"20260925", "20270915", "20281003"}},
            {"lunar from start " + zone,
             {"RRULE:RSCALE=CHINESE;FREQ=YEARLY;SKIP=BACKWARD"},
             {"BYMONTH"},
             {"20260925", "20270915", "20281003"}},
        };
      },
  };

  for (const char* zone : {"UTC", "America/New_York", "Asia/Shanghai"}) {
    SCOPED_TRACE(zone);
    test::ScopedTimeZone tz(zone);
    clock.set(localTime(2026, 3, 7, 12, 0));
    QList<Todo> expects;
    for (const Plant& plant : plants) expects += plant(QString::fromLatin1(zone));

    QByteArray text;
    const CalendarPtr calendar = exported(&text);
    ASSERT_TRUE(calendar);
    QHash<QString, icalcomponent*> todos;
    for (icalcomponent* c = icalcomponent_get_first_component(calendar.get(), ICAL_VTODO_COMPONENT); c;
         c = icalcomponent_get_next_component(calendar.get(), ICAL_VTODO_COMPONENT)) {
      const QString summary = QString::fromUtf8(icalcomponent_get_summary(c));
      EXPECT_FALSE(todos.contains(summary)) << "twice: " << summary.toStdString();
      todos.insert(summary, c);
    }
    for (const Todo& e : expects) {
      SCOPED_TRACE(e.summary.toStdString());
      icalcomponent* todo = todos.value(e.summary);
      ASSERT_TRUE(todo) << text.toStdString();
      const QString all = propertyLines(todo).join('|');
      for (const QString& line : e.lines) EXPECT_TRUE(propertyLines(todo).contains(line)) << all.toStdString();
      for (const QString& part : e.absent) EXPECT_FALSE(all.contains(part)) << all.toStdString();
      const QStringList dates = ruleDates(todo, e.dates.size() + 1);
      EXPECT_EQ(e.ends ? dates : dates.mid(0, e.dates.size()), e.dates);
    }
    // No control character but the line ends made it into the file.
    for (const char c : text) {
      EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\r' || c == '\n' || c == '\t') << int(c);
    }
  }
}

}  // namespace
}  // namespace qm
