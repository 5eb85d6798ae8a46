/*
 * Turns the loaded history rows into what the history page shows: the loaded window and current
 * period of each mode, chart buckets with their counts, daily averages, tag slices, the ranking
 * and display labels. computeBuckets builds consecutive boundary dates for the mode, and
 * fromBounds turns them into buckets that each include their start and exclude their end. Tomatoes
 * are then counted by a merge over the sorted tomatoStarts when those were loaded, else by binary
 * search over the rows; potatoes are counted by completion time. Tag slices and the ranking share
 * periodTallies, which reads the loaded tallies when present, else counts the rows of the current
 * period.
 */
#include "features/history/logic/history_logic.h"

#include "data/repositories/tags.h"
#include "l10n/app_localizations.h"
#include "l10n/date_formats.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace qm::history {
namespace {

// Year and All modes load from January 1 of this year.
constexpr int kFirstYear = 2000;
// topPotatoes stops once it holds this many rows.
constexpr int kRankLimit = 10;

// A prefix test, so "zh" and any longer name such as "zh_CN" both pass.
bool isZh(const AppLocalizations& s) {
  return s.localeName().startsWith(QStringLiteral("zh"));
}

// No zero padding: March 5 reads "3/5".
QString monthDay(const QDate& d) {
  return QStringLiteral("%1/%2").arg(d.month()).arg(d.day());
}

QDate firstOfMonth(const QDate& d) {
  return QDate(d.year(), d.month(), 1);
}

// Counts rows into buckets by binary search over the bucket starts (instants as milliseconds, read
// once), so a year of buckets over 100,000 tomatoes stays cheap.
template <typename Rows, typename InstantOf, typename Add>
void countInto(QList<Bucket>& buckets, const Rows& rows, InstantOf instantOf, Add add) {
  // starts.front() below needs at least one bucket.
  if (buckets.isEmpty()) return;
  std::vector<qint64> starts;
  starts.reserve(buckets.size());
  for (const Bucket& b : buckets) starts.push_back(b.start.toMSecsSinceEpoch());
  const qint64 lastEnd = buckets.last().end.toMSecsSinceEpoch();
  for (const auto& row : rows) {
    const std::optional<QDateTime> at = instantOf(row);
    if (!at || !at->isValid()) continue;
    const qint64 ms = at->toMSecsSinceEpoch();
    // Buckets come from consecutive bounds with no gaps, so only instants before the first start
    // or at or after the last end fall outside every bucket.
    if (ms < starts.front() || ms >= lastEnd) continue;
    // upper_bound finds the first start later than ms, and the bucket is the one before it. With
    // starts 0, 100, 200: ms 100 lands on index 2, so bucket 1. Because ms is at least
    // starts.front(), the index is at least 1.
    const auto it = std::upper_bound(starts.begin(), starts.end(), ms);
    add(buckets[int(it - starts.begin()) - 1]);
  }
}

// The same for bare start times (seconds): both lists are sorted, so one merge pass counts them.
void countStartsInto(QList<Bucket>& buckets, const QList<qint64>& starts) {
  // Needs `starts` ascending and buckets in time order; each search resumes where the previous
  // bucket stopped.
  if (buckets.isEmpty()) return;
  auto it = starts.cbegin();
  for (Bucket& b : buckets) {
    const qint64 from = b.start.toSecsSinceEpoch();
    const qint64 to = b.end.toSecsSinceEpoch();
    // Counts the starts in [from, to). With starts {5, 12, 12, 30} and buckets [10, 20) and [20,
    // 30), the first bucket gets the two 12s and the second gets none, because 30 is its excluded
    // end.
    it = std::lower_bound(it, starts.cend(), from);
    const auto stop = std::lower_bound(it, starts.cend(), to);
    // Adds to the count rather than setting it; fromBounds creates every bucket with zero counts.
    b.tomatoes += int(stop - it);
    it = stop;
  }
}

// Buckets from consecutive boundary dates: bucket i runs from bounds[i] to bounds[i + 1].
QList<Bucket> fromBounds(const QList<QDate>& bounds, const std::function<QString(const QDate&)>& label) {
  QList<Bucket> out;
  // n bounds give n - 1 buckets; fewer than two bounds give none.
  for (qsizetype i = 0; i + 1 < bounds.size(); ++i) {
    out.append(Bucket{label(bounds[i]), bounds[i].startOfDay(), bounds[i + 1].startOfDay(), 0, 0});
  }
  return out;
}

// Earliest local year among the tomatoes and the completed potatoes; this year when there are
// none.
int firstYearWithData(const HistoryData& data, int thisYear) {
  int first = thisYear;
  bool any = false;
  // When the starts are loaded, `tomatoes` holds only the current period, so the starts are the
  // list that reaches back furthest.
  if (data.tomatoStarts) {
    if (!data.tomatoStarts->isEmpty()) {
      // Ascending, so the first is the earliest; its year is taken in local time like the rows'.
      first = QDateTime::fromSecsSinceEpoch(data.tomatoStarts->first()).date().year();
      any = true;
    }
  } else {
    for (const PomodoroSession& s : data.tomatoes) {
      // The first row seeds `first`, since `any` is still false.
      first = any ? std::min(first, s.startedAt.date().year()) : s.startedAt.date().year();
      any = true;
    }
  }
  // Potatoes with no completion time cannot date a year and are skipped.
  for (const Task& t : data.potatoes) {
    if (!t.completedAt) continue;
    first = any ? std::min(first, t.completedAt->date().year()) : t.completedAt->date().year();
    any = true;
  }
  return any ? first : thisYear;
}

}  // namespace

// Snaps the start to the 1st of its month or to January 1 of its year. The final return only
// serves values outside the enum.
QDate CustomRange::firstDay() const {
  switch (grain) {
    case CustomGrain::Day: return start;
    case CustomGrain::Month: return firstOfMonth(start);
    case CustomGrain::Year: return QDate(start.year(), 1, 1);
  }
  return start;
}

// Month grain with end 2025-02-14 gives 2025-03-01; day grain gives the next calendar day.
QDate CustomRange::dayAfterLast() const {
  switch (grain) {
    case CustomGrain::Day: return end.addDays(1);
    case CustomGrain::Month: return firstOfMonth(end).addMonths(1);
    case CustomGrain::Year: return QDate(end.year() + 1, 1, 1);
  }
  return end;
}

// Month grain from 2025-11 to 2026-02: 12 + 2 - 11 + 1 = 4 buckets (Nov, Dec, Jan, Feb). An end
// before the start gives zero or less, and computeBuckets then builds no buckets.
int CustomRange::bucketCount() const {
  switch (grain) {
    case CustomGrain::Day: return int(start.daysTo(end)) + 1;
    case CustomGrain::Month: return (end.year() - start.year()) * 12 + end.month() - start.month() + 1;
    case CustomGrain::Year: return end.year() - start.year() + 1;
  }
  return 0;
}

// dayOfWeek runs from 1 for Monday to 7 for Sunday, so a Sunday steps back 6 days.
QDate weekStart(const QDate& date) {
  return date.addDays(1 - date.dayOfWeek());
}

QDateTime lastSecondOf(const QDate& date) {
  // The next midnight minus one second: 23:59:59 even where the day ends at another wall time.
  return date.addDays(1).startOfDay().addSecs(-1);
}

// The loaded span always ends at today's last second. Day loads this week from Monday, Week loads
// three earlier weeks plus this one, Month loads from January 1, and Year and All load from
// kFirstYear. A custom range turns its excluded end into the last included second. Without a
// range, the default Window has invalid ends.
Window queryWindow(RangeMode mode, const std::optional<CustomRange>& custom, const QDateTime& now) {
  const QDate today = now.date();
  const QDateTime end = lastSecondOf(today);
  switch (mode) {
    case RangeMode::Day: return {weekStart(today).startOfDay(), end};
    case RangeMode::Week: return {weekStart(today).addDays(-21).startOfDay(), end};
    case RangeMode::Month: return {QDate(today.year(), 1, 1).startOfDay(), end};
    case RangeMode::Year:
    case RangeMode::All: return {QDate(kFirstYear, 1, 1).startOfDay(), end};
    case RangeMode::Custom:
      if (!custom) return {};
      return {custom->startInclusive(), custom->endExclusive().addSecs(-1)};
  }
  return {};
}

// The single day, week, month or year containing today. All and Custom have no narrower period, so
// they reuse the loaded window.
Window currentPeriod(RangeMode mode, const std::optional<CustomRange>& custom, const QDateTime& now) {
  const QDate today = now.date();
  const QDateTime end = lastSecondOf(today);
  switch (mode) {
    case RangeMode::Day: return {today.startOfDay(), end};
    case RangeMode::Week: return {weekStart(today).startOfDay(), end};
    case RangeMode::Month: return {firstOfMonth(today).startOfDay(), end};
    case RangeMode::Year: return {QDate(today.year(), 1, 1).startOfDay(), end};
    case RangeMode::All:
    case RangeMode::Custom: return queryWindow(mode, custom, now);
  }
  return {};
}

QList<Bucket> computeBuckets(RangeMode mode, const std::optional<CustomRange>& custom, const HistoryData& data,
                             const QDateTime& now) {
  const QDate today = now.date();
  QList<QDate> bounds;
  // monthDay serves Day mode and custom day ranges; the other cases replace it.
  std::function<QString(const QDate&)> label = monthDay;
  switch (mode) {
    case RangeMode::Day: {
      const QDate monday = weekStart(today);
      // Eight bounds give seven day buckets from Monday to Sunday, including days after today.
      for (int i = 0; i <= 7; ++i) bounds.append(monday.addDays(i));
      break;
    }
    case RangeMode::Week: {
      const QDate first = weekStart(today).addDays(-21);
      // Five bounds give four week buckets, the last being the current week.
      for (int i = 0; i <= 4; ++i) bounds.append(first.addDays(7 * i));
      // Two month/day lines, the Monday and the Sunday six days later, with a minus-sign line
      // between them.
      label = [](const QDate& d) { return monthDay(d) + QStringLiteral("\n\u2212\n") + monthDay(d.addDays(6)); };
      break;
    }
    case RangeMode::Month:
      // Thirteen bounds, January 1 of this year through January 1 of next year, give twelve month
      // buckets.
      for (int m = 1; m <= 13; ++m) bounds.append(QDate(today.year(), 1, 1).addMonths(m - 1));
      label = [](const QDate& d) { return QString::number(d.month()) + QStringLiteral("月"); };
      break;
    case RangeMode::Year: {
      // Starts one year before the first year with data. With data from 2023 and today in 2025,
      // bounds run 2022 to 2026, giving buckets 2022, 2023, 2024 and 2025.
      const int first = firstYearWithData(data, today.year()) - 1;
      for (int y = first; y <= today.year() + 1; ++y) bounds.append(QDate(y, 1, 1));
      label = [](const QDate& d) { return QString::number(d.year()); };
      break;
    }
    case RangeMode::All: return {};
    case RangeMode::Custom: {
      if (!custom) return {};
      // n buckets need n + 1 bounds, each stepped by whole units from firstDay. For month grain
      // firstDay is the 1st, so every month bound stays on the 1st.
      const int n = custom->bucketCount();
      const QDate first = custom->firstDay();
      for (int i = 0; i <= n; ++i) {
        switch (custom->grain) {
          case CustomGrain::Day: bounds.append(first.addDays(i)); break;
          case CustomGrain::Month: bounds.append(first.addMonths(i)); break;
          case CustomGrain::Year: bounds.append(first.addYears(i)); break;
        }
      }
      if (custom->grain == CustomGrain::Month) {
        // Within one year a month label is the month number with 月. Across years it is year mod
        // 100 and month, so November 2025 reads "25/11".
        if (custom->start.year() == custom->end.year()) {
          label = [](const QDate& d) { return QString::number(d.month()) + QStringLiteral("月"); };
        } else {
          label = [](const QDate& d) { return QStringLiteral("%1/%2").arg(d.year() % 100).arg(d.month()); };
        }
      } else if (custom->grain == CustomGrain::Year) {
        label = [](const QDate& d) { return QString::number(d.year()); };
      }
      break;
    }
  }
  QList<Bucket> buckets = fromBounds(bounds, label);
  // Only tomatoes have a start-time list. Potatoes are always counted from the rows, and those
  // without a completion time yield no instant and are skipped.
  if (data.tomatoStarts) {
    countStartsInto(buckets, *data.tomatoStarts);
  } else {
    countInto(
        buckets, data.tomatoes, [](const PomodoroSession& s) { return std::optional<QDateTime>(s.startedAt); },
        [](Bucket& b) { ++b.tomatoes; });
  }
  countInto(
      buckets, data.potatoes, [](const Task& t) { return t.completedAt; }, [](Bucket& b) { ++b.potatoes; });
  return buckets;
}

qsizetype tomatoTotal(const HistoryData& data) {
  return data.tomatoStarts ? data.tomatoStarts->size() : data.tomatoes.size();
}

QList<ChartBucket> tomatoChart(const QList<Bucket>& buckets, const QDateTime& after) {
  QList<ChartBucket> out;
  out.reserve(buckets.size());
  // Future only when the bucket starts strictly after `after`; a bucket starting exactly at
  // `after` counts as past.
  for (const Bucket& b : buckets) out.append({b.label, double(b.tomatoes), b.start > after});
  return out;
}

QList<ChartBucket> dailyAverages(const QList<Bucket>& buckets, const QDateTime& now) {
  const QDate today = now.date();
  QList<ChartBucket> out;
  out.reserve(buckets.size());
  for (const Bucket& b : buckets) {
    const QDate first = b.start.date();
    // A bucket that has not begun shows 0 and is marked future; today's own bucket is not future.
    if (first > today) {
      out.append({b.label, 0, true});
      continue;
    }
    // Days are counted between dates, so a month with a 23-hour day still has all its days.
    const QDate afterLast = std::min(b.end.date(), today.addDays(1));
    // With a March bucket and today March 10: first is Mar 1, afterLast is min(Apr 1, Mar 11) =
    // Mar 11, so days = 10 and 25 tomatoes give 2.5. The floor of one keeps the division valid.
    const qint64 days = std::max<qint64>(1, first.daysTo(afterLast));
    out.append({b.label, double(b.tomatoes) / double(days), false});
  }
  return out;
}

QList<QString> belongsTo(const PomodoroSession& tomato, const HistoryData& data) {
  // A tomato with several attributions is counted once for each id. An empty attribution list
  // falls back to the tomato's own task id.
  const auto it = data.attributions.constFind(tomato.id);
  if (it != data.attributions.cend() && !it->isEmpty()) return *it;
  if (tomato.taskId && !tomato.taskId->isEmpty()) return {*tomato.taskId};
  return {};
}

namespace {

// Tomatoes of the period per task id, in the order first met (newest tomato first).
QList<TaskTally> periodTallies(const HistoryData& data, const Window& period) {
  // Loaded tallies are used as given; `period` is then not consulted.
  if (data.tallies) return *data.tallies;
  QList<TaskTally> order;
  QHash<QString, qsizetype> index;
  // Rows are met in stored order, so the tallies follow the first tomato met for each task.
  // Tomatoes outside the period add nothing.
  for (const PomodoroSession& s : data.tomatoes) {
    if (!period.contains(s.startedAt)) continue;
    for (const QString& id : belongsTo(s, data)) {
      auto it = index.constFind(id);
      if (it == index.cend()) {
        // The index is recorded before the append, so it equals the new tally's position.
        it = index.insert(id, order.size());
        order.append({id, 0, s.startedAt.toSecsSinceEpoch()});
      }
      ++order[*it].tomatoes;
    }
  }
  return order;
}

}  // namespace

QList<TagSlice> tagSlices(const HistoryData& data, const Window& period) {
  QList<TagSlice> tagged;
  QHash<QString, qsizetype> index;
  int untagged = 0;
  // Per task rather than per tomato: a tag is first met with the first task carrying it either way.
  for (const TaskTally& tally : periodTallies(data, period)) {
    auto task = data.tasks.constFind(tally.taskId);
    // Tallies whose task (or whose subtask's parent) is not loaded are dropped, not added to the
    // untagged slice.
    if (task == data.tasks.cend()) continue;
    // A subtask counts under its parent's tags; only one level up is followed.
    if (task->parentId) {
      task = data.tasks.constFind(*task->parentId);
      if (task == data.tasks.cend()) continue;
    }
    const QStringList tags = decodeTags(task->tags);
    if (tags.isEmpty()) {
      untagged += tally.tomatoes;
      continue;
    }
    // A task with several tags adds its full count to each tag, so the slices can sum to more than
    // the tomatoes.
    for (const QString& tag : tags) {
      auto at = index.constFind(tag);
      if (at == index.cend()) {
        at = index.insert(tag, tagged.size());
        tagged.append({tag, 0});
      }
      tagged[*at].count += tally.tomatoes;
    }
  }
  // The stable sort keeps first-met order among equal counts. Untagged is appended after sorting,
  // so it stays last whatever its size, and it is left out when zero.
  std::stable_sort(tagged.begin(), tagged.end(), [](const TagSlice& a, const TagSlice& b) { return a.count > b.count; });
  if (untagged > 0) tagged.append({std::nullopt, untagged});
  return tagged;
}

QList<RankRow> topPotatoes(const HistoryData& data, const Window& period) {
  QList<TaskTally> known;
  for (const TaskTally& t : periodTallies(data, period)) {
    // Unknown ids are filtered out before ranking so that ranks stay consecutive.
    if (data.tasks.contains(t.taskId)) known.append(t);
  }
  std::stable_sort(known.begin(), known.end(),
                   [](const TaskTally& a, const TaskTally& b) { return a.tomatoes > b.tomatoes; });
  QList<RankRow> rows;
  for (const TaskTally& tally : known) {
    if (rows.size() == kRankLimit) break;
    const QString& id = tally.taskId;
    // The id is present, because of the filter above.
    const Task& t = data.tasks[id];
    RankRow r;
    // Ranks follow position, so tied counts still get distinct ranks.
    r.rank = int(rows.size()) + 1;
    r.taskId = id;
    r.title = t.title;
    r.tomatoes = tally.tomatoes;
    r.createdAt = t.createdAt;
    r.completedAt = t.completedAt;
    r.isCompleted = t.isCompleted;
    r.isDeleted = t.deletedAt.has_value();
    // A subtask carries its parent's title and tags (when the parent is loaded) and leaves its own
    // tags empty; a top-level task carries its own tags.
    if (t.parentId) {
      const auto parent = data.tasks.constFind(*t.parentId);
      if (parent != data.tasks.cend()) {
        r.parentTitle = parent->title;
        r.parentTags = decodeTags(parent->tags);
      }
    } else {
      r.tags = decodeTags(t.tags);
    }
    rows.append(r);
  }
  return rows;
}

std::optional<int> labelStride(RangeMode mode, const std::optional<CustomRange>& custom) {
  if (mode != RangeMode::Custom || !custom || custom->grain != CustomGrain::Day) return std::nullopt;
  const int n = custom->bucketCount();
  if (n <= 5) return std::nullopt;
  // Rounds n / 5 up: 12 days give a stride of 3, so about five labels show.
  return (n + 4) / 5;
}

bool chartScrolls(const QList<Bucket>& buckets, const std::optional<int>& stride) {
  // Only unstrided charts with more than 12 buckets scroll, such as a Year chart of 14 years.
  return !stride && buckets.size() > 12;
}

// Reads the rows, never tomatoStarts. Both ends of the window are included.
DetailItems itemsIn(const HistoryData& data, const Window& window) {
  DetailItems out;
  for (const PomodoroSession& s : data.tomatoes) {
    if (window.contains(s.startedAt)) out.tomatoes.append(s);
  }
  for (const Task& t : data.potatoes) {
    if (t.completedAt && window.contains(*t.completedAt)) out.potatoes.append(t);
  }
  return out;
}

DetailItems itemsOn(const HistoryData& data, const QDate& day) {
  return itemsIn(data, Window{day.startOfDay(), lastSecondOf(day)});
}

QString periodLabel(RangeMode mode, const AppLocalizations& s) {
  switch (mode) {
    case RangeMode::Day: return s.today();
    case RangeMode::Week: return s.historyModeWeek();
    case RangeMode::Month: return s.historyModeMonth();
    case RangeMode::Year: return s.historyModeYear();
    case RangeMode::All: return s.historyModeAll();
    case RangeMode::Custom: return s.historyPeriodCustom();
  }
  return {};
}

QStringList rankMetaPieces(const RankRow& row, const AppLocalizations& s) {
  QStringList pieces;
  if (!row.isDeleted) pieces << (row.isCompleted ? s.rankDone() : s.rankOpen());
  // Times are shown in local time. A deleted task gets no open or done piece, and the completion
  // piece needs both the completed flag and a time.
  pieces << s.rankAddedAt(row.createdAt.toLocalTime());
  if (row.isCompleted && row.completedAt) pieces << s.rankCompletedAt(row.completedAt->toLocalTime());
  return pieces;
}

QString grainName(CustomGrain grain, const AppLocalizations& s) {
  switch (grain) {
    case CustomGrain::Day: return s.customGrainDay();
    case CustomGrain::Month: return s.customGrainMonth();
    case CustomGrain::Year: return s.customGrainYear();
  }
  return {};
}

QString customRangeText(const CustomRange& r, const AppLocalizations& s) {
  const QString arrow = QStringLiteral(" \u2192 ");
  switch (r.grain) {
    case CustomGrain::Day:
      return formatDate(r.start, DateSkeleton::yMd, s.localeName()) + arrow +
             formatDate(r.end, DateSkeleton::yMd, s.localeName());
    case CustomGrain::Month:
      // Months are not padded: "2025/11".
      return QStringLiteral("%1/%2").arg(r.start.year()).arg(r.start.month()) + arrow +
             QStringLiteral("%1/%2").arg(r.end.year()).arg(r.end.month());
    case CustomGrain::Year: return QString::number(r.start.year()) + arrow + QString::number(r.end.year());
  }
  return {};
}

QString periodDisplayLabel(RangeMode mode, const std::optional<CustomRange>& custom, const QDateTime& now,
                           const AppLocalizations& s) {
  const QDate today = now.date();
  switch (mode) {
    case RangeMode::Day: return formatDate(today, DateSkeleton::yMd, s.localeName());
    case RangeMode::Week: {
      const QDate monday = weekStart(today);
      return s.thisWeekRange(monday, monday.addDays(6));
    }
    case RangeMode::Month: return formatDate(firstOfMonth(today), DateSkeleton::yMMMM, s.localeName());
    case RangeMode::Year:
      // The 年 suffix applies to any locale beginning with "zh"; other locales show the bare year.
      return isZh(s) ? QString::number(today.year()) + QStringLiteral("年") : QString::number(today.year());
    case RangeMode::All: return s.historyModeAll();
    case RangeMode::Custom: return custom ? customRangeText(*custom, s) : s.historyPeriodCustom();
  }
  return {};
}

QString formatAverage(double value) {
  // Whole values print with no decimal point: 3.0 reads "3".
  if (value == std::floor(value)) return QString::number(qint64(value));
  // Halves go up (2.25 reads 2.3); the small bias absorbs binary fractions such as 0.15.
  const double tenths = std::floor(value * 10.0 + 0.5 + 1e-9);
  return QString::number(tenths / 10.0, 'f', 1);
}

}  // namespace qm::history
