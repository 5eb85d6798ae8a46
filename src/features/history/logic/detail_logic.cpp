/*
 * Builds the detail sheet's contents. detailLookupIds gathers the task ids to fetch; once they are
 * fetched, assembleDetail maps each tomato to its tasks and each potato to its parent. Both prefer
 * attributions over a tomato's own task id. Month grouping and name spans then shape the rows, and
 * potatoNames flattens the same spans, so tooltips and painted names agree.
 */
#include "features/history/logic/detail_logic.h"

#include "data/repositories/tags.h"
#include "l10n/app_localizations.h"

#include <QMap>

namespace qm::history {
namespace {

template <typename T, typename DateOf>
QList<MonthSection<T>> groupByMonth(const QList<T>& items, DateOf dateOf) {
  // Maps each month seen to its section's position, so sections are created in first-seen order
  // before sorting.
  QMap<int, qsizetype> index;  // year × 100 + month → section
  QList<MonthSection<T>> sections;
  for (const T& item : items) {
    const QDate d = dateOf(item);
    // For example, March 2024 gives the key 202403.
    const int key = d.year() * 100 + d.month();
    auto it = index.constFind(key);
    if (it == index.cend()) {
      it = index.insert(key, sections.size());
      sections.append({QDate(d.year(), d.month(), 1), {}});
    }
    sections[*it].items.append(item);
  }
  // Sorts by month, newest first. Items inside each section keep their input order because they
  // were appended in that order.
  std::stable_sort(sections.begin(), sections.end(),
                   [](const MonthSection<T>& a, const MonthSection<T>& b) { return a.month > b.month; });
  return sections;
}

void appendName(QList<NameSpan>& out, const Task& t) {
  if (!t.parentId) {
    for (const QString& tag : decodeTags(t.tags)) out.append({QStringLiteral("#") + tag + QStringLiteral(" "), true});
  }
  out.append({t.title, false});
}

}  // namespace

bool DetailSheetData::spansDays() const {
  QDate first;
  auto differs = [&first](const QDate& d) {
    // The first date seen becomes the reference and every later date, tomato or potato, is
    // compared with it. One tomato and one potato on different days therefore also count as
    // spanning days.
    if (!first.isValid()) first = d;
    return d != first;
  };
  for (const PomodoroSession& s : tomatoes) {
    if (differs(s.startedAt.date())) return true;
  }
  for (const Task& t : potatoes) {
    // A potato without completedAt is dated by updatedAt, the same date groupPotatoesByMonth uses.
    if (differs(t.completedAt.value_or(t.updatedAt).date())) return true;
  }
  return false;
}

QSet<QString> detailLookupIds(const QList<PomodoroSession>& tomatoes, const QList<Task>& potatoes,
                              const QHash<QString, QList<QString>>& attributions) {
  QSet<QString> ids;
  for (const PomodoroSession& s : tomatoes) {
    const auto it = attributions.constFind(s.id);
    // An empty attribution list counts as none and falls back to the tomato's own task id.
    if (it != attributions.cend() && !it->isEmpty()) {
      for (const QString& id : *it) ids.insert(id);
    } else if (s.taskId && !s.taskId->isEmpty()) {
      ids.insert(*s.taskId);
    }
  }
  for (const Task& t : potatoes) {
    if (t.parentId) ids.insert(*t.parentId);
  }
  return ids;
}

void assembleDetail(DetailSheetData& sheet, const QHash<QString, QList<QString>>& attributions,
                    const QHash<QString, Task>& found) {
  sheet.tasksOf.clear();
  sheet.parents.clear();
  for (const PomodoroSession& s : sheet.tomatoes) {
    // value() gives an empty list for a tomato with no attribution entry.
    QList<QString> ids = attributions.value(s.id);
    if (ids.isEmpty() && s.taskId && !s.taskId->isEmpty()) ids = {*s.taskId};
    QList<Task> tasks;
    for (const QString& id : ids) {
      const auto it = found.constFind(id);
      if (it != found.cend()) tasks.append(*it);
    }
    if (!tasks.isEmpty()) sheet.tasksOf.insert(s.id, tasks);
  }
  for (const Task& t : sheet.potatoes) {
    if (!t.parentId) continue;
    const auto it = found.constFind(*t.parentId);
    // Keyed by the found task's id, which is the parentId it was looked up by.
    if (it != found.cend()) sheet.parents.insert(it->id, *it);
  }
}

QList<MonthSection<PomodoroSession>> groupTomatoesByMonth(const QList<PomodoroSession>& tomatoes) {
  return groupByMonth(tomatoes, [](const PomodoroSession& s) { return s.startedAt.date(); });
}

QList<MonthSection<Task>> groupPotatoesByMonth(const QList<Task>& potatoes) {
  return groupByMonth(potatoes, [](const Task& t) { return t.completedAt.value_or(t.updatedAt).date(); });
}

QString tomatoTitle(const PomodoroSession& s, const AppLocalizations& strings) {
  if (s.note && !s.note->isEmpty()) return *s.note;
  return strings.pomodoroMinutes(int(s.durationMinutes));
}

QList<NameSpan> potatoNameSpans(const QList<Task>& tasks) {
  QList<NameSpan> out;
  if (tasks.isEmpty()) return out;
  appendName(out, tasks[0]);
  if (tasks.size() == 2) {
    out.append({QStringLiteral(", "), false});
    appendName(out, tasks[1]);
  } else if (tasks.size() > 2) {
    // Three or more tasks show the first name and a count of the rest: four tasks give " +3".
    out.append({QStringLiteral(" +") + QString::number(tasks.size() - 1), false});
  }
  return out;
}

QString potatoNames(const QList<Task>& tasks) {
  QString out;
  for (const NameSpan& span : potatoNameSpans(tasks)) out += span.text;
  return out;
}

QSet<QString> toggledSelection(const QSet<QString>& selected, const QList<QString>& shown) {
  // An empty shown list is never "all selected", so toggling it returns the set built from it,
  // which is empty.
  const bool all = !shown.isEmpty() && std::all_of(shown.cbegin(), shown.cend(),
                                                   [&](const QString& id) { return selected.contains(id); });
  if (all) return {};
  return QSet<QString>(shown.cbegin(), shown.cend());
}

}  // namespace qm::history
