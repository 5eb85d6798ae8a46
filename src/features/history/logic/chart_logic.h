#pragma once

// The rules of the period chart that do not need a window: which buckets are plotted, the vertical
// scale, which labels show under a stride, and the readout's text. The chart widget paints from these.

#include "features/history/logic/history_logic.h"

#include <QList>
#include <QString>

#include <optional>

namespace qm::history {

struct ChartScale {
  int top = 4;       // the axis runs from 0 to top
  int interval = 1;  // a grid line and a tick value every `interval`
};

// The leading run of buckets that are not in the future: the line stops at the first future bucket,
// while every bucket keeps its place and label on the axis.
int plottedCount(const QList<ChartBucket>& buckets);
// m = the largest plotted value (0 when none), raised to 4; interval = ceil(m / 5); top = the first
// multiple of the interval at or above m. m ≤ 4 gives 1 up to 4, m = 7 gives 2 up to 8, m = 23 5 up to 25.
ChartScale chartScale(const QList<ChartBucket>& buckets);
// With a stride above 1 only the first, the last and every stride-th bucket are labelled.
bool labelShown(int index, int count, const std::optional<int>& stride);

// The readout of one touched bucket: its label on one line, and for a plotted bucket the tomato count
// and, when averages were given for it, the daily average. A future bucket names its period only. The
// painter joins the present pieces with a hint-coloured "  ·  ".
struct Readout {
  QString label;
  QString count;    // "🍅  " and the value, or empty for a future bucket
  QString average;  // "日均🍅  " and the average, or empty
};
Readout readoutFor(const QList<ChartBucket>& buckets, const QList<ChartBucket>& averages, int index);

// The length of a full tag bar: the largest count, 0 when there is nothing to show.
int tagScale(const QList<TagSlice>& slices);

}  // namespace qm::history
