#pragma once

// The attribution sheet: after a work phase, which tasks does the tomato belong to? The user picks one
// or several tasks (the first is the primary task), or "no task", may tick tasks as done on the way
// and add a task inline, then commits (attribution stored, ticked tasks completed, break started) or
// discards the tomato after a confirmation. The sheet cannot be dismissed otherwise; Escape asks to
// discard. To edit a task or add a subtask it closes with a request and the unfinished choices (the
// draft); the shell opens the editor and shows the sheet again with that draft.
//
// The list follows the task list live. Until commit or discard the pending attribution stays in the
// timer's stored state, so a restart brings the sheet back.

#include "data/local/records.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace qm {

class Registry;
class SnackBarHost;
class ThemeController;

// The choices of a sheet, carried across a detour to the task editor (copies, not shared).
struct AttributionDraft {
  QStringList selectedIds;   // in the order chosen; the first is the primary task
  QStringList completedIds;  // ticked to be completed on commit, in the order ticked
  bool noTask = false;
  QSet<QString> expandedIds;
  bool futureOpen = false;
  bool operator==(const AttributionDraft&) const = default;
};

struct AttributionResult {
  enum class Kind { None, OpenAddSub, OpenEdit, Commit, Abandon } kind = Kind::None;
  QString parentId;
  std::optional<Task> task;
  AttributionDraft draft;
};

// Shows the sheet for the work session `sessionId` over `window` as a modal bottom sheet and resolves
// with its result; Kind::None when it closed otherwise (the window went away).
QCoro::Task<AttributionResult> showAttributionSheet(QWidget* window, Registry& registry, ThemeController& theme,
                                                    SnackBarHost& snacks, QString sessionId,
                                                    std::optional<AttributionDraft> draft);

}  // namespace qm
