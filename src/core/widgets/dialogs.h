#pragma once

// Dialogs opened with QDialog::open() and awaited: no exec(), no nested event loop. While one is open
// the window behind it is dimmed, as behind a bottom sheet.
//
//   auto alive = mounted(this);
//   const bool sure = co_await confirmDialog(this, spec);
//   if (!alive || !sure) co_return;
//
// Every two-choice dialog follows one layout rule: a title (optionally after an icon), a text, and two
// buttons at the end, the stronger one last (right) and the other before it; when the pair does not
// fit side by side they stack full width, the stronger on top. Strength: filled > outlined > danger
// (a text button in the error colour) > text. The stronger button has the first focus and takes Enter,
// unless it is a danger one: Enter never confirms a destructive answer. A dismissible dialog answers
// "no" to Escape; the other ignores it.

#include <QString>

#include <qcoro/qcorotask.h>

class QDialog;
class QWidget;

namespace qm {

// Opens `dialog` (window-modal) and resolves with its result code once it finishes, or with
// QDialog::Rejected if it is destroyed first. The dialog is not deleted here.
QCoro::Task<int> openDialog(QDialog* dialog);

enum class DialogButtonLook { Text, Danger, Outlined, Filled };  // weakest to strongest

struct DialogAnswer {
  QString label;
  DialogButtonLook look = DialogButtonLook::Text;
  QString objectName;
};

struct ChoiceDialogSpec {
  QString title;
  QString text;
  DialogAnswer no;   // resolves false
  DialogAnswer yes;  // resolves true
  bool dismissible = true;
  bool tomatoIcon = false;  // a tomato before the title
  // Object names: the dialog, its title and its text.
  QString objectName = QStringLiteral("confirmDialog");
  QString titleName = QStringLiteral("confirmDialogTitle");
  QString textName = QStringLiteral("confirmDialogText");
};

// Object names of the answers when a ChoiceDialogSpec leaves them empty.
inline constexpr const char* kDialogNoName = "confirmDialogCancel";
inline constexpr const char* kDialogYesName = "confirmDialogConfirm";

// A dialog over `parent`'s window: rounded, surface colour, laid out by the rule above. True only when
// the "yes" answer was chosen.
QCoro::Task<bool> confirmDialog(QWidget* parent, ChoiceDialogSpec spec);

// The same dialog, built and not yet opened (for tests and screenshots).
QDialog* buildChoiceDialog(QWidget* parent, const ChoiceDialogSpec& spec);

}  // namespace qm
