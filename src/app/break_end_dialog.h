#pragma once

#include "core/widgets/dialogs.h"

#include <qcoro/qcorotask.h>

class QWidget;

namespace qm {

// The end of a break in the "foreground" mode: a tomato, "Break finished" / "Ready for the next
// pomodoro?", an outlined "Rest a bit more" that only closes and a filled "Start next pomodoro", laid
// out as every dialog is. A click outside does not close it; Escape counts as "Rest a bit more".
// Object names: "breakEndDialog", "breakEndTitle", "breakEndText", "breakEndRestMore",
// "breakEndStartNext".
ChoiceDialogSpec breakEndDialogSpec(bool chinese);

// Shows the dialog over `parent`'s window (opened, never exec()) and resolves true when the user chose
// to start the next pomodoro.
QCoro::Task<bool> askBreakEnd(QWidget* parent, bool chinese);

}  // namespace qm
