/*
 * Pure helpers that the chart paints from. plottedCount finds where the line stops. chartScale and
 * readoutFor both rely on it, so a future bucket never raises the scale and never shows a count.
 */
#include "features/history/logic/chart_logic.h"

#include <algorithm>
#include <cmath>

namespace qm::history {

int plottedCount(const QList<ChartBucket>& buckets) {
  int n = 0;
  while (n < buckets.size() && !buckets[n].isFuture) ++n;
  return n;
}

ChartScale chartScale(const QList<ChartBucket>& buckets) {
  double m = 0;
  const int n = plottedCount(buckets);
  for (int i = 0; i < n; ++i) m = std::max(m, buckets[i].value);
  m = std::max(m, 4.0);
  const int interval = std::max(1, int(std::ceil(m / 5.0)));
  const int top = int(std::ceil(m / interval)) * interval;
  return {top, interval};
}

bool labelShown(int index, int count, const std::optional<int>& stride) {
  if (!stride || *stride <= 1) return true;
  return index == 0 || index == count - 1 || index % *stride == 0;
}

Readout readoutFor(const QList<ChartBucket>& buckets, const QList<ChartBucket>& averages, int index) {
  Readout r;
  if (index < 0 || index >= buckets.size()) return r;
  r.label = buckets[index].label;
  // Every line break becomes a space, so the readout stays on one line.
  r.label.replace(QLatin1Char('\n'), QLatin1Char(' '));
  // A bucket still to come has nothing counted yet: its period alone, never a "🍅 0".
  if (index >= plottedCount(buckets)) return r;
  // Rounds to the nearest whole count: 2.5 shows as 3, because llround rounds halves away from
  // zero.
  r.count = QStringLiteral("🍅  ") + QString::number(qint64(std::llround(buckets[index].value)));
  if (index < averages.size()) r.average = QStringLiteral("日均🍅  ") + formatAverage(averages[index].value);
  return r;
}

int tagScale(const QList<TagSlice>& slices) {
  int m = 0;
  for (const TagSlice& s : slices) m = std::max(m, s.count);
  return m;
}

}  // namespace qm::history
