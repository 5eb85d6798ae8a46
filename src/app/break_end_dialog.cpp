/*
 * Builds the spec for the break-end dialog, choosing Chinese or English text by one flag.
 * askBreakEnd hands that spec to confirmDialog and returns its task unchanged.
 */
#include "app/break_end_dialog.h"

namespace qm {

ChoiceDialogSpec breakEndDialogSpec(bool chinese) {
  ChoiceDialogSpec spec;
  spec.objectName = QStringLiteral("breakEndDialog");
  spec.titleName = QStringLiteral("breakEndTitle");
  spec.textName = QStringLiteral("breakEndText");
  spec.tomatoIcon = true;
  spec.title = chinese ? QStringLiteral("休息结束") : QStringLiteral("Break finished");
  spec.text = chinese ? QStringLiteral("准备好开始下一个番茄了吗?") : QStringLiteral("Ready for the next pomodoro?");
  spec.no = {chinese ? QStringLiteral("再休息一会儿") : QStringLiteral("Rest a bit more"), DialogButtonLook::Outlined,
             QStringLiteral("breakEndRestMore")};
  spec.yes = {chinese ? QStringLiteral("开始下一个番茄") : QStringLiteral("Start next pomodoro"),
              DialogButtonLook::Filled, QStringLiteral("breakEndStartNext")};
  return spec;
}

// The spec is rebuilt on every call, so the language follows the flag passed at that moment.
QCoro::Task<bool> askBreakEnd(QWidget* parent, bool chinese) {
  return confirmDialog(parent, breakEndDialogSpec(chinese));
}

}  // namespace qm
