/*
 * Implements the settings page widgets. A glyph painter backs `settingsIcon`. `CollapsibleGroup`
 * drives both its private header's chevron turn and its body's height cap from one
 * `QVariantAnimation` running between 0 (closed) and 1 (open). `ActionRow` turns a click or an
 * Enter/Space press into `activated()`, and paints hover and focus only when needed. `ElidedText`
 * computes its lines in `layoutLines`, and both `heightForWidth` and `paintEvent` use that method,
 * so measured and drawn lines match.
 */
#include "features/settings/settings_widgets.h"

#include "core/theme/app_theme.h"
#include "core/theme/painted_icons.h"
#include "core/widgets/focus_rings.h"
#include "features/tasks/task_icons.h"

#include <QAbstractButton>
#include <QEasingCurve>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace qm {
namespace {

// Duration in milliseconds of one open or close animation.
constexpr int kToggleMs = 180;

// Draws in a square of side s = min(width, height), centred in `box`. `at` turns fractions of s
// into points. The pen is 8% of s, at least 1.2: a 20 px box gives 1.6, and a 10 px box gives 0.8,
// which is raised to 1.2.
void paintSettingsGlyph(QPainter& p, SettingsGlyph glyph, const QRectF& box, const QColor& color) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const double s = std::min(box.width(), box.height());
  const QRectF r(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
  const QPen pen(color, std::max(1.2, s * 0.08), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  auto at = [&](double x, double y) { return QPointF(r.left() + x * s, r.top() + y * s); };
  switch (glyph) {
    case SettingsGlyph::Speaker: {
      QPainterPath body;
      body.moveTo(at(0.14, 0.38));
      body.lineTo(at(0.30, 0.38));
      body.lineTo(at(0.50, 0.20));
      body.lineTo(at(0.50, 0.80));
      body.lineTo(at(0.30, 0.62));
      body.lineTo(at(0.14, 0.62));
      body.closeSubpath();
      p.setPen(pen);
      p.setBrush(color);
      p.drawPath(body);
      p.setBrush(Qt::NoBrush);
      // `QPainter` arc angles are in 1/16 degree. A start of −60° with a span of 120° draws each
      // sound wave as an arc centred on the right-hand side.
      p.drawArc(QRectF(at(0.46, 0.34), at(0.70, 0.66)), -60 * 16, 120 * 16);
      p.drawArc(QRectF(at(0.44, 0.22), at(0.86, 0.78)), -60 * 16, 120 * 16);
      break;
    }
    case SettingsGlyph::Stop:
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      p.drawRoundedRect(QRectF(at(0.26, 0.26), at(0.74, 0.74)), s * 0.06, s * 0.06);
      break;
    case SettingsGlyph::CloudOff: {
      QPainterPath cloud;
      cloud.moveTo(at(0.26, 0.72));
      // `QPainterPath::arcTo` takes plain degrees, and a negative sweep runs clockwise.
      cloud.arcTo(QRectF(at(0.10, 0.44), at(0.38, 0.72)), 270, -180);
      cloud.arcTo(QRectF(at(0.26, 0.26), at(0.66, 0.62)), 160, -150);
      cloud.arcTo(QRectF(at(0.58, 0.44), at(0.88, 0.72)), 90, -180);
      cloud.closeSubpath();
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      p.drawPath(cloud);
      p.drawLine(at(0.14, 0.18), at(0.86, 0.86));
      break;
    }
    case SettingsGlyph::Account:
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QRectF(at(0.12, 0.12), at(0.88, 0.88)));
      p.drawEllipse(QRectF(at(0.38, 0.28), at(0.62, 0.52)));
      p.drawArc(QRectF(at(0.28, 0.58), at(0.72, 0.92)), 20 * 16, 140 * 16);
      break;
    case SettingsGlyph::Verified: {
      QPainterPath shield;
      shield.moveTo(at(0.50, 0.10));
      shield.lineTo(at(0.84, 0.24));
      shield.quadTo(at(0.84, 0.70), at(0.50, 0.90));
      shield.quadTo(at(0.16, 0.70), at(0.16, 0.24));
      shield.closeSubpath();
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      p.drawPath(shield);
      p.drawPolyline(QList<QPointF>{at(0.36, 0.50), at(0.46, 0.60), at(0.66, 0.40)});
      break;
    }
    case SettingsGlyph::Badge:  // a name card: a photo and two lines
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(QRectF(at(0.10, 0.22), at(0.90, 0.78)), s * 0.08, s * 0.08);
      p.drawEllipse(QRectF(at(0.20, 0.36), at(0.40, 0.56)));
      p.drawLine(at(0.50, 0.40), at(0.78, 0.40));
      p.drawLine(at(0.50, 0.58), at(0.70, 0.58));
      break;
    case SettingsGlyph::Edit: {  // a pencil
      QPainterPath pencil;
      pencil.moveTo(at(0.18, 0.82));
      pencil.lineTo(at(0.22, 0.64));
      pencil.lineTo(at(0.66, 0.20));
      pencil.lineTo(at(0.80, 0.34));
      pencil.lineTo(at(0.36, 0.78));
      pencil.closeSubpath();
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      p.drawPath(pencil);
      break;
    }
    case SettingsGlyph::Globe:
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QRectF(at(0.12, 0.12), at(0.88, 0.88)));
      p.drawEllipse(QRectF(at(0.34, 0.12), at(0.66, 0.88)));
      p.drawLine(at(0.12, 0.50), at(0.88, 0.50));
      break;
    case SettingsGlyph::DropDown: {
      QPainterPath arrow;
      arrow.moveTo(at(0.28, 0.40));
      arrow.lineTo(at(0.72, 0.40));
      arrow.lineTo(at(0.50, 0.64));
      arrow.closeSubpath();
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      p.drawPath(arrow);
      break;
    }
    case SettingsGlyph::EyeOff: {
      QPainterPath eye;
      eye.moveTo(at(0.10, 0.50));
      eye.quadTo(at(0.50, 0.12), at(0.90, 0.50));
      eye.quadTo(at(0.50, 0.88), at(0.10, 0.50));
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      p.drawPath(eye);
      p.drawEllipse(QRectF(at(0.40, 0.40), at(0.60, 0.60)));
      p.drawLine(at(0.16, 0.16), at(0.84, 0.84));
      break;
    }
  }
  p.restore();
}

// The heading row of a group: its title in the primary colour, bold, and a chevron turned by `turn`
// (0 pointing right, 1 pointing down).
class GroupHeader final : public QAbstractButton {
 public:
  // Strong focus lets Tab and clicks focus the header. `WA_Hover` repaints on hover, because
  // `paintEvent` reads `underMouse`.
  GroupHeader(ThemeController& theme, QWidget* parent) : QAbstractButton(parent), theme_(theme) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    QFont f = appFont(TextStyle::TitleSmall);
    f.setBold(true);
    setFont(f);
  }
  void setTurn(double turn) {
    turn_ = turn;
    update();
  }
  // Height is at least 48, or the font height plus 24 if that is larger.
  QSize sizeHint() const override { return {200, std::max(48, fontMetrics().height() + 24)}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor primary = theme_.theme().primary;
    // The tint alpha is 30 while pressed and 16 while only hovered.
    if (underMouse() || isDown()) {
      QColor tint = primary;
      tint.setAlpha(isDown() ? 30 : 16);
      p.setPen(Qt::NoPen);
      p.setBrush(tint);
      p.drawRoundedRect(QRectF(rect()).adjusted(0, 2, 0, -2), 10, 10);
    }
    if (showsFocusRing(this)) {
      p.setPen(QPen(primary, 2));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(QRectF(rect()).adjusted(1, 3, -1, -3), 10, 10);
    }
    p.setPen(primary);
    p.setFont(font());
    // The title keeps 12 px on the left and 40 px on the right for the chevron, and is elided to
    // fit.
    const QRect textRect = rect().adjusted(12, 0, -40, 0);
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
               fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
    // The chevron's 20 px box ends 14 px from the right edge. It is rotated about its own centre
    // by 90°×turn: 0 points right, 0.5 points diagonally, and 1 points down.
    const QRectF box(width() - 34, height() / 2.0 - 10, 20, 20);
    p.translate(box.center());
    p.rotate(90.0 * turn_);
    p.translate(-box.center());
    paintTaskIcon(p, TaskIcon::ChevronRight, box, primary);
  }

 private:
  ThemeController& theme_;
  double turn_ = 0;
};

}  // namespace

// Forwards the glyph into the painter callback of `glyphIcon`.
QIcon settingsIcon(SettingsGlyph glyph, const QColor& color) {
  return glyphIcon([glyph](QPainter& p, const QRectF& box, const QColor& c) { paintSettingsGlyph(p, glyph, box, c); },
                   color, 0.4);
}

// The group starts closed, with the body hidden and capped at height 0, which matches `open_`
// false and a chevron turn of 0.
CollapsibleGroup::CollapsibleGroup(const QString& objectName, ThemeController& theme, QWidget* parent)
    : QWidget(parent), theme_(theme) {
  setObjectName(objectName);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* header = new GroupHeader(theme, this);
  header->setObjectName(objectName + QStringLiteral("Header"));
  header_ = header;
  body_ = new QWidget(this);
  body_->setObjectName(objectName + QStringLiteral("Body"));
  contentLayout_ = new QVBoxLayout(body_);
  contentLayout_->setContentsMargins(4, 0, 4, 8);
  contentLayout_->setSpacing(4);
  body_->setMaximumHeight(0);
  body_->hide();
  column->addWidget(header_);
  column->addWidget(body_);

  animation_ = new QVariantAnimation(this);
  animation_->setDuration(kToggleMs);
  animation_->setEasingCurve(QEasingCurve::InOutCubic);
  connect(animation_, &QVariantAnimation::valueChanged, this, &CollapsibleGroup::onAnimation);
  // When an opening animation ends, the cap is lifted. When a closing one ends, the body is
  // hidden, which also removes its children from the Tab order.
  connect(animation_, &QVariantAnimation::finished, this, [this] {
    if (open_) {
      body_->setMaximumHeight(QWIDGETSIZE_MAX);  // rows shown later may grow it
    } else {
      body_->hide();
    }
  });
  connect(header_, &QAbstractButton::clicked, this, &CollapsibleGroup::toggle);
  // Header colours are read from the theme at paint time, so a palette change only needs a
  // repaint.
  connect(&theme_, &ThemeController::paletteChanged, header_, qOverload<>(&QWidget::update));
}

void CollapsibleGroup::setTitle(const QString& title) {
  header_->setText(title);
  header_->setAccessibleName(title);
  header_->update();
}

QString CollapsibleGroup::title() const {
  return header_->text();
}

// Setting the current state again does nothing and emits nothing.
void CollapsibleGroup::setOpen(bool open, bool animate) {
  if (open == open_) return;
  open_ = open;
  header_->setAccessibleDescription(open ? QStringLiteral("expanded") : QStringLiteral("collapsed"));
  // Reversing mid-animation starts from the current value, so there is no jump. For example,
  // opening that has reached 0.6 and is then closed animates from 0.6 to 0.
  const double from = animation_->state() == QAbstractAnimation::Running ? animation_->currentValue().toDouble()
                                                                          : (open ? 0.0 : 1.0);
  animation_->stop();
  // The body is shown before it grows, so the growing height is visible.
  if (open) body_->show();
  if (!animate) {
    // Without animation, the final turn and cap are applied at once, because `finished` does not
    // fire after `stop`.
    onAnimation(open ? 1.0 : 0.0);
    body_->setMaximumHeight(open ? QWIDGETSIZE_MAX : 0);
    if (!open) body_->hide();
  } else {
    animation_->setStartValue(from);
    animation_->setEndValue(open ? 1.0 : 0.0);
    animation_->start();
  }
  Q_EMIT openChanged(open);
}

void CollapsibleGroup::onAnimation(const QVariant& value) {
  const double t = value.toDouble();
  // `header_` is only ever assigned the `GroupHeader` made in the constructor, so this cast holds.
  static_cast<GroupHeader*>(header_)->setTurn(t);
  body_->setMaximumHeight(int(std::lround(body_->sizeHint().height() * t)));
}

ActionRow::ActionRow(const QString& objectName, QWidget* parent) : QWidget(parent) {
  setObjectName(objectName);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
}

void ActionRow::mouseReleaseEvent(QMouseEvent* event) {
  // Only a left-button release inside the row emits, so releasing after dragging out cancels the
  // activation.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Q_EMIT activated();
}

void ActionRow::keyPressEvent(QKeyEvent* event) {
  // Return, Enter and Space activate the row and are consumed. Other keys go to `QWidget` for the
  // default handling.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
    Q_EMIT activated();
    return;
  }
  QWidget::keyPressEvent(event);
}

// The hover flag drives the tint in `paintEvent`.
void ActionRow::enterEvent(QEnterEvent*) {
  hovered_ = true;
  update();
}

void ActionRow::leaveEvent(QEvent*) {
  hovered_ = false;
  update();
}

// Repaints on focus change so the focus ring appears and disappears.
void ActionRow::focusInEvent(QFocusEvent*) {
  update();
}

void ActionRow::focusOutEvent(QFocusEvent*) {
  update();
}

void ActionRow::paintEvent(QPaintEvent*) {
  const bool ring = showsFocusRing(this);
  // An idle row paints nothing.
  if (!hovered_ && !ring) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink = palette().color(QPalette::WindowText);
  if (hovered_) {
    QColor tint = ink;
    tint.setAlpha(12);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(QRectF(rect()), 10, 10);
  }
  // The ring is inset 1 px so the 2 px pen stays inside the widget.
  if (ring) {
    p.setPen(QPen(palette().color(QPalette::Highlight), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
  }
}

ElidedText::ElidedText(int lines, QWidget* parent) : QWidget(parent), lines_(lines) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

// Unchanged text returns early. Otherwise, `updateGeometry` is needed because the height depends
// on the text.
void ElidedText::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  setAccessibleName(text);
  updateGeometry();
  update();
}

// A 240 px preferred width, with the height that text needs at that width.
QSize ElidedText::sizeHint() const {
  return {240, heightForWidth(240)};
}

QSize ElidedText::minimumSizeHint() const {
  return {40, fontMetrics().lineSpacing()};
}

int ElidedText::heightForWidth(int width) const {
  // Reserves at least one line, even for empty text.
  return int(std::max<qsizetype>(1, layoutLines(width).size())) * fontMetrics().lineSpacing();
}

// Wraps the text to `width` and keeps the first `lines_`−1 lines as they are. At the last allowed
// line it stops and ellides everything left onto that line. With `lines_` 2, for example, line one
// is kept and the rest of the text, with newlines turned into spaces, is cut with "…". With
// `lines_` 1, the whole text goes onto one elided line. A value of 0 or less never matches, so
// every wrapped line is returned.
QStringList ElidedText::layoutLines(int width) const {
  QStringList out;
  // Empty text or a width of zero or less yields no lines.
  if (text_.isEmpty() || width <= 0) return out;
  QTextLayout layout(text_, font());
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  qsizetype lastStart = 0;
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    // The limit is checked before the line is added, so `lastStart` marks where the elided
    // remainder begins.
    if (out.size() == lines_ - 1) {
      lastStart = line.textStart();
      break;
    }
    // Trimming drops the spaces left at wrap points.
    out << text_.mid(line.textStart(), line.textLength()).trimmed();
    lastStart = line.textStart() + line.textLength();
  }
  layout.endLayout();
  // Adds the elided line only when the loop stopped at the limit and text remains. Text that fits
  // ends with `lastStart` at its end.
  if (out.size() == lines_ - 1 && lastStart < text_.size()) {
    QString rest = text_.mid(lastStart);
    rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
    out << fontMetrics().elidedText(rest, Qt::ElideRight, width);
  }
  return out;
}

void ElidedText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(palette().color(foregroundRole()));
  p.setFont(font());
  const int step = fontMetrics().lineSpacing();
  int y = 0;
  // Draws each line in a band one line spacing tall, at the widget's current width, the same width
  // `heightForWidth` measured.
  for (const QString& line : layoutLines(width())) {
    p.drawText(QRect(0, y, width(), step), Qt::AlignLeft | Qt::AlignVCenter, line);
    y += step;
  }
}

}  // namespace qm
