/*
 * Computes where a dragged sibling lands, kept within its run of equally pinned neighbours, and
 * builds the reordered list from that target.
 */
#include "features/tasks/task_reorder.h"

#include <algorithm>

namespace qm {

std::optional<int> reorderTarget(const QList<Task>& list, int oldIndex, int dropIndex) {
  const int n = int(list.size());
  if (oldIndex < 0 || oldIndex >= n) return std::nullopt;
  const bool pinned = list[oldIndex].isPinned;
  int first = oldIndex;
  while (first > 0 && list[first - 1].isPinned == pinned) --first;
  int last = oldIndex;
  while (last + 1 < n && list[last + 1].isPinned == pinned) ++last;
  int target = std::clamp(dropIndex, 0, n);
  // dropIndex still counts the dragged row, so positions after it shift down by one. Example: with
  // five unpinned tasks, oldIndex 1 and dropIndex 4 give target 3.
  if (target > oldIndex) --target;
  target = std::clamp(target, first, last);
  if (target == oldIndex) return std::nullopt;
  return target;
}

std::optional<QList<Task>> reorderedSiblings(const QList<Task>& list, int oldIndex, int dropIndex) {
  const auto target = reorderTarget(list, oldIndex, dropIndex);
  if (!target) return std::nullopt;
  QList<Task> out = list;
  out.move(oldIndex, *target);
  return out;
}

}  // namespace qm
