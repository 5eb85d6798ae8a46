#pragma once

#include "data/local/records.h"

#include <QList>

#include <optional>

namespace qm {

// Where a dragged row lands. `dropIndex` is a position in the list before the row was taken out
// (0..size). The row stays within its own run of pinned or unpinned tasks as the list stands: the
// list puts pinned tasks first only within each deadline bucket, so an overdue unpinned task may stand
// before the pinned ones, and counting the pinned tasks of the whole list would refuse moves inside
// the pinned run. Returns the new target index, or nothing when the row would land where it was.
std::optional<int> reorderTarget(const QList<Task>& list, int oldIndex, int dropIndex);

// The whole sibling list in its new order for TaskRepository::reorderSiblings, or nothing when the
// drop changes nothing (nothing is written then).
std::optional<QList<Task>> reorderedSiblings(const QList<Task>& list, int oldIndex, int dropIndex);

}  // namespace qm
