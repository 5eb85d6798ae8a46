#pragma once

#include "core/widgets/rounded_dialog.h"

#include <QString>

#include <utility>

class QPushButton;

namespace qm {

// The settings page's form dialog: the application's rounded dialog, deleted when it closes, as wide
// as the window allows (260–420 px), with the object names its tests and screen readers use: the
// dialog's own, and the title's with "Title" after it.
class FormDialog final : public RoundedDialog {
 public:
  FormDialog(QWidget* parent, const QString& objectName, const QString& title);

  // Cancel and OK at the bottom right, named prefix + "Cancel" / "Ok"; OK is the default button.
  // An empty `okText` gives Cancel alone (OK is then null). Cancel rejects the dialog.
  std::pair<QPushButton*, QPushButton*> addButtons(const QString& prefix, const QString& cancelText,
                                                   const QString& okText);
};

}  // namespace qm
