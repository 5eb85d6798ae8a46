#pragma once

// The open tasks that have a deadline, as an iCalendar file (RFC 5545) a calendar can subscribe to or
// import: one VTODO per task, written with libical.
//
// - DUE is the deadline: a DATE for an all-day deadline, otherwise a floating local date-time (the
//   wall-clock time the user chose, shown at that time in any zone, as Quillmere itself does).
// - The reminder becomes a VALARM (ACTION:DISPLAY) whose trigger is relative to DUE, so it keeps its
//   lead when a calendar moves the task: whole calendar days plus the wall-clock rest, so it keeps its
//   clock time across a daylight-saving change.
// - A series is one VTODO for its earliest open occurrence, with DTSTART = DUE and the rule as RRULE
//   (daily, weekly on its weekdays, monthly on its days, yearly; lunar yearly as a Chinese-calendar
//   rule, RFC 7529, when libical has ICU, else the occurrence alone). An end date becomes UNTIL, an
//   end after N times COUNT for the occurrences left (the earlier of the two when both are set). Its
//   UID is the series' template id, so importing again updates instead of duplicating. Only an
//   occurrence whose own type repeats belongs to its series: one made one-off is a plain to-do.
// - Tags are CATEGORIES, notes DESCRIPTION, a subtask whose parent is exported names it in RELATED-TO.
//   Control characters other than tab and line feed are dropped from texts (a CR is a line break).
// Completed, deleted and undated tasks and series templates are left out, and so are other accounts'
// tasks: `owner` is the signed-in user, or nothing for the tasks written while signed out (what the
// task list shows).

#include <QDateTime>
#include <QString>

#include <optional>

namespace SQLite {
class Database;
}

namespace qm {

struct CalendarSummary {
  QString file;
  qint64 todos = 0;
};

// Writes the calendar to `file` (replaced atomically; never the store). Throws ExportError.
CalendarSummary exportCalendar(SQLite::Database& db, const QString& file, const QDateTime& now,
                               const std::optional<QString>& owner);

// The calendar text alone (for tests and callers that write elsewhere).
QByteArray calendarText(SQLite::Database& db, const QDateTime& now, const std::optional<QString>& owner,
                        qint64* todos = nullptr);

}  // namespace qm
