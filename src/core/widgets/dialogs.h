#pragma once

// Dialogs opened with QDialog::open() and awaited: no exec(), no nested event loop.
//
//   auto alive = mounted(this);
//   const bool sure = co_await confirmDialog(this, title, text, cancel, confirm, true, true);
//   if (!alive || !sure) co_return;

#include <QString>

#include <qcoro/qcorotask.h>

class QDialog;
class QWidget;

namespace qm {

// Opens `dialog` (window-modal) and resolves with its result code once it finishes, or with
// QDialog::Rejected if it is destroyed first. The dialog is not deleted here.
QCoro::Task<int> openDialog(QDialog* dialog);

// A message dialog over `parent`'s window: rounded, surface colour, a title, a text and two buttons
// (the confirm one in the danger colour when `destructive`). True only when confirmed. A dialog that is
// not `dismissible` ignores Escape and has no close button. Object names: "confirmDialog",
// "confirmDialogTitle", "confirmDialogText", "confirmDialogCancel", "confirmDialogConfirm".
QCoro::Task<bool> confirmDialog(QWidget* parent, QString title, QString text, QString cancelLabel, QString confirmLabel,
                                bool destructive = false, bool dismissible = true);

}  // namespace qm
