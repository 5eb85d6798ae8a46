/*
 * Gives the settings dialogs one shape: a rounded dialog deleted on close, its width set from the
 * parent window, with object names derived from one prefix. addButtons appends a right-aligned
 * Cancel and optional OK row to the body; callers add their fields first and wire OK themselves.
 */
#include "features/settings/form_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qm {

FormDialog::FormDialog(QWidget* parent, const QString& objectName, const QString& title)
    : RoundedDialog(parent, title) {
  setObjectName(objectName);
  // Deleted on close, so callers must not keep plain pointers to it after it finishes.
  setAttribute(Qt::WA_DeleteOnClose);
  titleLabel()->setObjectName(objectName + QStringLiteral("Title"));
  QWidget* window = parentWidget();
  // Width is the window width minus 48, kept within 260 to 420: a 400 px window gives 352, 800
  // gives 420, 200 gives 260; no parent gives 340.
  setFixedWidth(window ? std::clamp(window->width() - 48, 260, 420) : 340);
}

std::pair<QPushButton*, QPushButton*> FormDialog::addButtons(const QString& prefix, const QString& cancelText,
                                                             const QString& okText) {
  auto* row = new QHBoxLayout;
  // The stretch pushes both buttons to the right edge.
  row->addStretch();
  auto* cancel = new QPushButton(cancelText, this);
  cancel->setObjectName(prefix + QStringLiteral("Cancel"));
  cancel->setAccessibleName(cancelText);
  cancel->setProperty("variant", QStringLiteral("text"));
  // Not auto-default, so Enter in a field does not press Cancel.
  cancel->setAutoDefault(false);
  row->addWidget(cancel);
  QPushButton* ok = nullptr;
  if (!okText.isEmpty()) {
    ok = new QPushButton(okText, this);
    ok->setObjectName(prefix + QStringLiteral("Ok"));
    ok->setAccessibleName(okText);
    // The main button is filled, as in every other dialog of the application.
    ok->setProperty("variant", QStringLiteral("filled"));
    ok->setDefault(true);
    row->addWidget(ok);
  }
  // Appended after whatever the caller has already put in the body, so buttons should be added
  // last.
  body()->addSpacing(4);
  body()->addLayout(row);
  // Only Cancel is wired; the caller connects OK, which lets it refuse to close, as for an empty
  // field.
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  return {cancel, ok};
}

}  // namespace qm
