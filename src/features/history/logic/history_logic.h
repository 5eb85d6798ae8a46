#pragma once

// The counting behind the history page, as plain functions of the loaded rows and the current time:
// the windows of each mode, the buckets and their labels, daily averages, tag counts, the ranking and
// the records a detail sheet lists. No widgets and no store here, so every rule is tested alone.
//
// Calendar rules: all dates are local. Buckets, custom day ranges and day counts step by calendar
// dates (QDate::addDays, daysTo) and start at each date's own local midnight, never by adding 24-hour
// spans, so a day of 23 or 25 hours is still one day.

#include "data/local/records.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qm {
class AppLocalizations;
}

namespace qm::history {

enum class RangeMode { Day, Week, Month, Year, All, Custom };
enum class CustomGrain { Day, Month, Year };

inline constexpr int kRangeModeCount = 6;

// A user-picked range. `start` and `end` are dates: the first and last picked day (grain day), the
// 1st of the first and last month (grain month) or January 1 of the first and last year (grain year).
struct CustomRange {
  CustomGrain grain = CustomGrain::Day;
  QDate start;
  QDate end;

  // The first day of the range; for month and year grains the 1st of its month or year.
  QDate firstDay() const;
  // The day after the last day of the range.
  QDate dayAfterLast() const;
  QDateTime startInclusive() const { return firstDay().startOfDay(); }
  QDateTime endExclusive() const { return dayAfterLast().startOfDay(); }
  // Days, months or years between the ends, both counted.
  int bucketCount() const;
  bool operator==(const CustomRange&) const = default;
};

// A span of time with both ends included (the end is a last second, x:59:59).
struct Window {
  QDateTime start;
  QDateTime end;
  bool contains(const QDateTime& t) const { return t >= start && t <= end; }
};

struct Bucket {
  QString label;
  QDateTime start;  // included
  QDateTime end;    // excluded
  int tomatoes = 0;
  int potatoes = 0;
};

struct ChartBucket {
  QString label;
  double value = 0;
  bool isFuture = false;
  bool operator==(const ChartBucket&) const = default;
};

// One tag's count; no tag for the untagged tomatoes.
struct TagSlice {
  std::optional<QString> tag;
  int count = 0;
  bool operator==(const TagSlice&) const = default;
};

struct RankRow {
  int rank = 0;
  QString taskId;
  QString title;
  int tomatoes = 0;
  QDateTime createdAt;
  std::optional<QDateTime> completedAt;
  bool isCompleted = false;
  bool isDeleted = false;
  std::optional<QString> parentTitle;
  QStringList parentTags;
  QStringList tags;
};

// What a load brings: the tomatoes (newest first) and completed potatoes of the query window, each
// tomato's attributed task ids in the order read, and every task the lists refer to (deleted ones
// included) with their parents.
struct HistoryData {
  QList<PomodoroSession> tomatoes;
  QList<Task> potatoes;
  QHash<QString, QList<QString>> attributions;
  QHash<QString, Task> tasks;
  // When loaded: the start of every tomato of the window (Unix seconds, ascending), while `tomatoes`
  // then holds the rows of the current period only. Buckets and totals count these instead.
  std::optional<QList<qint64>> tomatoStarts;
  // When loaded: per task, the tomatoes of the current period that belong to it, in the order the
  // rows would first meet them (newest first). Tags and the ranking then count these, not the rows.
  std::optional<QList<TaskTally>> tallies;
};

// Tomatoes of the window: the start times when loaded, else the rows.
qsizetype tomatoTotal(const HistoryData& data);

// The Monday of the week of `date`.
QDate weekStart(const QDate& date);
// 23:59:59 of `date`.
QDateTime lastSecondOf(const QDate& date);

// What is loaded for a mode, and the period its tags, ranking and detail sheet cover. A custom mode
// without a range has neither (invalid windows).
Window queryWindow(RangeMode mode, const std::optional<CustomRange>& custom, const QDateTime& now);
Window currentPeriod(RangeMode mode, const std::optional<CustomRange>& custom, const QDateTime& now);

// The chart's buckets with their counts; none in mode all or custom without a range.
QList<Bucket> computeBuckets(RangeMode mode, const std::optional<CustomRange>& custom, const HistoryData& data,
                             const QDateTime& now);
// The same buckets as chart input: the tomato count, future when the bucket starts after `after`.
QList<ChartBucket> tomatoChart(const QList<Bucket>& buckets, const QDateTime& after);
// Tomatoes per day of each bucket: a finished bucket over all its days, the running one over the days
// so far including today, a future one 0 (and future).
QList<ChartBucket> dailyAverages(const QList<Bucket>& buckets, const QDateTime& now);
// Every tomato is counted for the ids it belongs to: its attributions, else its own task id, else none.
QList<QString> belongsTo(const PomodoroSession& tomato, const HistoryData& data);
// Tomatoes of the period by tag (a subtask's under its parent's tags); the untagged slice last.
QList<TagSlice> tagSlices(const HistoryData& data, const Window& period);
// Up to ten tasks by tomatoes of the period; equal counts keep the order first met (newest first).
QList<RankRow> topPotatoes(const HistoryData& data, const Window& period);
// The ranking row's second line, as pieces to join with "  ·  ": "○ Open" or "✓ Done" (neither for a
// deleted task), "Added" with the creation's month/day and time, and for a completed potato with a
// completion time "Completed" with that one.
QStringList rankMetaPieces(const RankRow& row, const AppLocalizations& strings);
// Only custom day ranges of more than 5 days label every n-th bucket.
std::optional<int> labelStride(RangeMode mode, const std::optional<CustomRange>& custom);
// Whether the chart of a period scrolls sideways.
bool chartScrolls(const QList<Bucket>& buckets, const std::optional<int>& stride);

// Items a detail sheet lists.
struct DetailItems {
  QList<PomodoroSession> tomatoes;
  QList<Task> potatoes;
};
// Tomatoes started and potatoes completed inside the window.
DetailItems itemsIn(const HistoryData& data, const Window& window);
// The same for one calendar date.
DetailItems itemsOn(const HistoryData& data, const QDate& day);

// The period inside titles ("Week", "周") and in the range sheet's title.
QString periodLabel(RangeMode mode, const AppLocalizations& strings);
QString periodDisplayLabel(RangeMode mode, const std::optional<CustomRange>& custom, const QDateTime& now,
                           const AppLocalizations& strings);
// A custom range written out ("2024 → 2026", "2025/11 → 2026/2", two yMd dates).
QString customRangeText(const CustomRange& range, const AppLocalizations& strings);
QString grainName(CustomGrain grain, const AppLocalizations& strings);

// The readout's average: whole numbers bare, others with one decimal, halves rounded up.
QString formatAverage(double value);

}  // namespace qm::history
