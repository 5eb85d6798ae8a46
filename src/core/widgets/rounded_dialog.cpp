/*
 * Builds the rounded frame for small dialogs. The constructor parents the dialog to the top-level
 * window of `parent`, rounds it through makeRoundedWindow and remembers whether that made it
 * translucent. It then lays out a wrapping title label above a body layout that callers fill.
 * paintEvent draws the rounded surface and its hairline, choosing how to paint from that stored
 * flag.
 */
#include "core/widgets/rounded_dialog.h"

#include "core/theme/app_theme.h"
#include "core/widgets/rounded_window.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace qm {
namespace {

constexpr double kRadius = 16;

}  // namespace

RoundedDialog::RoundedDialog(QWidget* parent, const QString& title)
    : QDialog(parent ? parent->window() : nullptr, Qt::Dialog | Qt::FramelessWindowHint) {
  translucent_ = makeRoundedWindow(this, kRadius);
  setWindowTitle(title);
  setAccessibleName(title);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 20, 24, 18);
  outer->setSpacing(14);
  title_ = new QLabel(title, this);
  title_->setObjectName(QStringLiteral("dialogTitle"));
  title_->setWordWrap(true);
  setTextStyle(title_, TextStyle::TitleLarge);
  outer->addWidget(title_);
  body_ = new QVBoxLayout();
  body_->setSpacing(10);
  outer->addLayout(body_);
}

void RoundedDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Without translucency the window is cut to the rounded shape; the corners' pixels are never seen.
  if (!translucent_) p.fillRect(rect(), palette().color(QPalette::Base));
  QPainterPath path;
  // The half-pixel inset puts the 1-pixel stroke on whole pixels inside the widget, so the outline
  // is not clipped at the edges.
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
  p.fillPath(path, palette().color(QPalette::Base));
  p.strokePath(path, QPen(palette().color(QPalette::Mid), 1));
}

}  // namespace qm
