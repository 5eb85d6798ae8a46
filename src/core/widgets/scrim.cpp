/*
 * Dims a whole window. The constructor covers the top-level window, follows its resizes through an
 * event filter and fades the dimming in. release() runs the same animation back to zero from the
 * current amount and deletes the scrim when it finishes. paintEvent scales kScrimAlpha by the
 * animated amount.
 */
#include "core/widgets/scrim.h"

#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace qm {

Scrim::Scrim(QWidget* window) : QWidget(window->window()), fade_(new QVariantAnimation(this)) {
  setObjectName(QStringLiteral("scrim"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  setGeometry(parentWidget()->rect());
  parentWidget()->installEventFilter(this);
  connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    amount_ = v.toReal();
    update();
  });
  fade_->setDuration(150);
  fade_->setStartValue(0.0);
  fade_->setEndValue(1.0);
  // Raised above its siblings so it lies over the window's existing content.
  raise();
  show();
  fade_->start();
}

void Scrim::release() {
  fade_->stop();
  fade_->setDuration(120);
  // Starting from amount_ lets a release during the fade-in go down from where it is, with no jump
  // to full dimming first.
  fade_->setStartValue(amount_);
  fade_->setEndValue(0.0);
  connect(fade_, &QVariantAnimation::finished, this, &QObject::deleteLater);
  fade_->start();
}

bool Scrim::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return false;
}

void Scrim::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Example: halfway through, at amount 0.5, the alpha is qRound(138 * 0.5) = 69.
  p.fillRect(rect(), QColor(0, 0, 0, qRound(kScrimAlpha * amount_)));
}

}  // namespace qm
