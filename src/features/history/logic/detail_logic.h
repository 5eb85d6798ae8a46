#pragma once

// What the history detail sheet shows, without a window: the tasks each tomato belongs to and the
// parents of the listed potatoes, the month sections, and the rows' texts.

#include "data/local/records.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

namespace qm {
class AppLocalizations;
}

namespace qm::history {

struct DetailSheetData {
  QString title;
  QList<PomodoroSession> tomatoes;  // newest first
  QList<Task> potatoes;             // newest completion first
  QHash<QString, QList<Task>> tasksOf;  // session id → the tasks it belongs to, in attribution order
  QHash<QString, Task> parents;         // parent id → parent, of the listed potatoes
  // Whether the rows span more than one day (then each row names its day as well as its times).
  bool spansDays() const;
};

// The ids to look up for a sheet: every task a tomato belongs to (attributions, else its own task id)
// and the parents of the potatoes.
QSet<QString> detailLookupIds(const QList<PomodoroSession>& tomatoes, const QList<Task>& potatoes,
                              const QHash<QString, QList<QString>>& attributions);
// Fills tasksOf and parents from what was found (ids not found are left out; a tomato without any
// found task gets no entry).
void assembleDetail(DetailSheetData& sheet, const QHash<QString, QList<QString>>& attributions,
                    const QHash<QString, Task>& found);

// Items grouped by the year and month of their date: newest month first, input order inside.
template <typename T>
struct MonthSection {
  QDate month;  // the 1st
  QList<T> items;
};
QList<MonthSection<PomodoroSession>> groupTomatoesByMonth(const QList<PomodoroSession>& tomatoes);
QList<MonthSection<Task>> groupPotatoesByMonth(const QList<Task>& potatoes);

// A tomato's title: its note, or "25-min pomodoro" / "番茄 25 分钟" when it has none.
QString tomatoTitle(const PomodoroSession& s, const AppLocalizations& strings);
// A piece of a rich name: a tag piece ("#tag ") is drawn in the accent colour and semibold.
struct NameSpan {
  QString text;
  bool tag = false;
  bool operator==(const NameSpan&) const = default;
};
// The tasks of a tomato by name: one name, two joined by ", ", or the first and " +N". A top-level
// task's name is its tags, each "#tag ", then its title; a subtask's is its title.
QList<NameSpan> potatoNameSpans(const QList<Task>& tasks);
// The same as one plain text (tooltips, screen readers).
QString potatoNames(const QList<Task>& tasks);
// "Select all" toggles: all of `shown` selected → none; else exactly `shown`.
QSet<QString> toggledSelection(const QSet<QString>& selected, const QList<QString>& shown);

}  // namespace qm::history
