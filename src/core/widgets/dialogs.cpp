#include "core/widgets/dialogs.h"

#include "core/theme/app_theme.h"
#include "core/widgets/completion.h"
#include "core/widgets/rounded_window.h"

#include <QBoxLayout>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qm {
namespace {

constexpr double kRadius = 16;

// Frameless, so it draws its own rounded surface with a hairline outline to stand off the window.
class ConfirmDialog final : public QDialog {
 public:
  ConfirmDialog(QWidget* parent, bool dismissible)
      : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), dismissible_(dismissible) {
    setObjectName(QStringLiteral("confirmDialog"));
    translucent_ = makeRoundedWindow(this, kRadius);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!translucent_) p.fillRect(rect(), palette().color(QPalette::Base));
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    p.fillPath(path, palette().color(QPalette::Base));
    p.strokePath(path, QPen(palette().color(QPalette::Mid), 1));
  }

  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape && !dismissible_) {
      event->accept();
      return;
    }
    QDialog::keyPressEvent(event);
  }

 private:
  bool dismissible_;
  bool translucent_ = false;
};

}  // namespace

QCoro::Task<int> openDialog(QDialog* dialog) {
  if (!dialog) co_return QDialog::Rejected;
  Completion<int> done;
  QObject::connect(dialog, &QDialog::finished, [done](int result) { done.fulfil(result); });
  QObject::connect(dialog, &QObject::destroyed, [done] { done.fulfil(QDialog::Rejected); });
  dialog->open();
  co_return co_await done;
}

QCoro::Task<bool> confirmDialog(QWidget* parent, QString title, QString text, QString cancelLabel, QString confirmLabel,
                                bool destructive, bool dismissible) {
  auto* dialog = new ConfirmDialog(parent ? parent->window() : nullptr, dismissible);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(title);
  dialog->setAccessibleName(title);
  dialog->setAccessibleDescription(text);

  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(24, 24, 24, 16);
  layout->setSpacing(12);
  auto* titleLabel = new QLabel(title);
  titleLabel->setObjectName(QStringLiteral("confirmDialogTitle"));
  titleLabel->setWordWrap(true);
  setTextStyle(titleLabel, TextStyle::TitleLarge);
  auto* textLabel = new QLabel(text);
  textLabel->setObjectName(QStringLiteral("confirmDialogText"));
  textLabel->setWordWrap(true);
  setTextStyle(textLabel, TextStyle::BodyMedium);
  layout->addWidget(titleLabel);
  layout->addWidget(textLabel);
  if (text.isEmpty()) textLabel->hide();
  layout->addSpacing(8);

  auto* cancel = new QPushButton(cancelLabel, dialog);
  cancel->setObjectName(QStringLiteral("confirmDialogCancel"));
  cancel->setProperty("variant", QStringLiteral("text"));
  cancel->setAutoDefault(false);
  auto* confirm = new QPushButton(confirmLabel, dialog);
  confirm->setObjectName(QStringLiteral("confirmDialogConfirm"));
  confirm->setProperty("variant", destructive ? QStringLiteral("danger") : QStringLiteral("text"));
  if (destructive) confirm->setStyleSheet(QStringLiteral("padding: 8px 16px; border-radius: 8px;"));
  confirm->setDefault(true);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);

  QWidget* window = dialog->parentWidget();
  const int width = window ? std::clamp(window->width() - 48, 260, 400) : 340;
  // QDialog centres itself over its parent window when shown.
  dialog->setFixedWidth(width);
  // Side by side when both fit; in a narrow window (or with long labels) one above the other, the
  // main action first, each as wide as the dialog so no label is cut.
  auto* buttons = new QBoxLayout(QBoxLayout::LeftToRight);
  buttons->setSpacing(8);
  const int room = width - layout->contentsMargins().left() - layout->contentsMargins().right();
  if (cancel->sizeHint().width() + confirm->sizeHint().width() + buttons->spacing() <= room) {
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
  } else {
    buttons->setDirection(QBoxLayout::TopToBottom);
    buttons->addWidget(confirm);
    buttons->addWidget(cancel);
  }
  layout->addLayout(buttons);

  confirm->setFocus();
  const int result = co_await openDialog(dialog);
  co_return result == QDialog::Accepted;
}

}  // namespace qm
