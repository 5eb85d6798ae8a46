#pragma once

#include "data/local/records.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace qm {

class Registry;
class SnackBarHost;
class ThemeController;

// What one showing of the attribution sheet asked the shell to do next.
struct AttributionStep {
  enum class Kind {
    Closed,      // committed, discarded or closed otherwise: the loop ends
    OpenAddSub,  // add a subtask under parentId, then reopen the sheet with its draft
    OpenEdit,    // edit task, then reopen the sheet with its draft
  };
  Kind kind = Kind::Closed;
  QString parentId;
  std::optional<Task> task;
};

// The sheet's draft, kept by the shell across detours to the task editor.
struct AttributionDraftBox;
std::shared_ptr<AttributionDraftBox> newAttributionDraft();

// Shows the attribution sheet for `sessionId` (with the draft of an earlier showing) as a modal,
// non-dismissible bottom sheet over `window` and waits for its result. Resolves at once with Closed
// in a build without the sheet.
using AttributionSheetOpener = std::function<QCoro::Task<AttributionStep>(QWidget* window, QString sessionId,
                                                                          std::shared_ptr<AttributionDraftBox> draft)>;
AttributionSheetOpener defaultAttributionSheetOpener(Registry& registry, ThemeController& theme, SnackBarHost& snacks);

}  // namespace qm
