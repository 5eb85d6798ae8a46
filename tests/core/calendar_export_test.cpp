// The calendar export: open tasks with a deadline as VTODOs that libical's own parser and restriction
// check accept without a single error, carrying the due date, the reminder and the series rule.

#include "data/export/calendar_export.h"
#include "data/export/store_exports.h"
#include "support/await.h"
#include "support/task_repository_fixture.h"

#include <libical/ical.h>

#include <QFile>
#include <QHash>

#include <gtest/gtest.h>

#include <memory>

namespace qm {
namespace {

using test::await;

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
};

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
  const CalendarSummary summary = await(exportCalendarAsync(db, file));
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

}  // namespace
}  // namespace qm
