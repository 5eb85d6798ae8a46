#include "app/break_end_dialog.h"

#include "core/theme/app_theme.h"
#include "core/theme/painted_icons.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/rounded_window.h"

#include <QApplication>
#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qm {
namespace {
constexpr double kRadius = 16;
}

BreakEndDialog::BreakEndDialog(QWidget* parent, bool chinese)
    : QDialog(parent ? parent->window() : nullptr, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("breakEndDialog"));
  setStyleSheet(QStringLiteral("QDialog#breakEndDialog { background: transparent; }"));
  translucent_ = makeRoundedWindow(this, kRadius);
  const QString title = chinese ? QStringLiteral("休息结束") : QStringLiteral("Break finished");
  const QString text =
      chinese ? QStringLiteral("准备好开始下一个番茄了吗?") : QStringLiteral("Ready for the next pomodoro?");
  setWindowTitle(title);
  setAccessibleName(title);
  setAccessibleDescription(text);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 22, 24, 20);
  layout->setSpacing(10);
  auto* heading = new QHBoxLayout;
  heading->setSpacing(10);
  heading->addWidget(new TomatoIcon(28, this));
  auto* titleLabel = new QLabel(title, this);
  titleLabel->setObjectName(QStringLiteral("breakEndTitle"));
  setTextStyle(titleLabel, TextStyle::TitleLarge);
  heading->addWidget(titleLabel, 1);
  layout->addLayout(heading);
  auto* textLabel = new QLabel(text, this);
  textLabel->setObjectName(QStringLiteral("breakEndText"));
  textLabel->setWordWrap(true);
  setTextStyle(textLabel, TextStyle::BodyMedium);
  layout->addWidget(textLabel);
  layout->addSpacing(10);

  restMore_ = new QPushButton(chinese ? QStringLiteral("再休息一会儿") : QStringLiteral("Rest a bit more"), this);
  restMore_->setObjectName(QStringLiteral("breakEndRestMore"));
  restMore_->setProperty("variant", QStringLiteral("outlined"));
  restMore_->setAutoDefault(false);
  startNext_ =
      new QPushButton(chinese ? QStringLiteral("开始下一个番茄") : QStringLiteral("Start next pomodoro"), this);
  startNext_->setObjectName(QStringLiteral("breakEndStartNext"));
  startNext_->setProperty("variant", QStringLiteral("filled"));
  startNext_->setDefault(true);
  for (QPushButton* b : {restMore_, startNext_}) {
    b->setAccessibleName(b->text());
    b->setCursor(Qt::PointingHandCursor);
  }
  const int width = parentWidget() ? std::clamp(parentWidget()->width() - 32, 280, 440) : 340;
  const int margins = layout->contentsMargins().left() + layout->contentsMargins().right();
  // Side by side when both fit; in a narrow window one above the other, the main action first.
  auto* buttons = new QBoxLayout(QBoxLayout::LeftToRight);
  buttons->setSpacing(10);
  if (restMore_->sizeHint().width() + startNext_->sizeHint().width() + 10 <= width - margins) {
    buttons->addStretch(1);
    buttons->addWidget(restMore_);
    buttons->addWidget(startNext_);
  } else {
    buttons->setDirection(QBoxLayout::TopToBottom);
    buttons->addWidget(startNext_);
    buttons->addWidget(restMore_);
  }
  layout->addLayout(buttons);
  connect(restMore_, &QPushButton::clicked, this, &QDialog::reject);
  connect(startNext_, &QPushButton::clicked, this, &QDialog::accept);

  setFixedWidth(width);
  startNext_->setFocus();
}

void BreakEndDialog::paintEvent(QPaintEvent*) {
  // The application's palette: this widget's own style sheet makes its background transparent.
  const QPalette pal = QApplication::palette();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (!translucent_) p.fillRect(rect(), pal.color(QPalette::Base));
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
  p.fillPath(path, pal.color(QPalette::Base));
  p.strokePath(path, QPen(pal.color(QPalette::Mid), 1));
}

QCoro::Task<bool> askBreakEnd(QWidget* parent, bool chinese) {
  auto* dialog = new BreakEndDialog(parent, chinese);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto shown = openDialog(dialog);
  const int result = co_await std::move(shown);
  co_return result == QDialog::Accepted;
}

}  // namespace qm
