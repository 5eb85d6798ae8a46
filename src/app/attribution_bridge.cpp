/*
 * Wraps the attribution sheet in a function object and turns each of its results into the shell's
 * next step. The sheet's draft lives in a shared box, so a detour to add a subtask or edit a task
 * can reopen the sheet with the choices made so far.
 */
#include "app/attribution_bridge.h"

#include "app/attribution_sheet.h"

#include "core/widgets/snack_bar.h"

#include <QPointer>
#include <QWidget>

namespace qm {

struct AttributionDraftBox {
  std::optional<AttributionDraft> draft;
};

std::shared_ptr<AttributionDraftBox> newAttributionDraft() {
  return std::make_shared<AttributionDraftBox>();
}

namespace {
QCoro::Task<AttributionStep> showSheet(QWidget* window, Registry* registry, ThemeController* theme,
                                       QPointer<SnackBarHost> snacks, QString sessionId,
                                       std::shared_ptr<AttributionDraftBox> box) {
  // The snack bar host may have been deleted since the opener was made; the sheet is then not
  // shown and the step stays at its default, Closed.
  if (!snacks) co_return AttributionStep{};
  auto sheet = showAttributionSheet(window, *registry, *theme, *snacks, sessionId, box->draft);
  const AttributionResult result = co_await std::move(sheet);
  AttributionStep step;
  switch (result.kind) {
    case AttributionResult::Kind::OpenAddSub:
      box->draft = result.draft;
      step.kind = AttributionStep::Kind::OpenAddSub;
      step.parentId = result.parentId;
      break;
    case AttributionResult::Kind::OpenEdit:
      box->draft = result.draft;
      step.kind = AttributionStep::Kind::OpenEdit;
      step.task = result.task;
      break;
    // Any other result ends the loop and leaves the box's earlier draft untouched.
    default:
      step.kind = AttributionStep::Kind::Closed;
      break;
  }
  co_return step;
}
}  // namespace

AttributionSheetOpener defaultAttributionSheetOpener(Registry& registry, ThemeController& theme, SnackBarHost& snacks) {
  // Only the host is watched through a QPointer; registry and theme are held as raw pointers and
  // must outlive the opener.
  QPointer<SnackBarHost> host(&snacks);
  return [registry = &registry, theme = &theme, host](QWidget* window, QString sessionId,
                                                      std::shared_ptr<AttributionDraftBox> draft) {
    return showSheet(window, registry, theme, host, std::move(sessionId), std::move(draft));
  };
}

}  // namespace qm
