#pragma once

#include <functional>

// The four icons Quillmere draws in code: potato (tasks), tomato (pomodoros), basket (history) and cup
// (breaks). Every drawing is expressed in fractions of its box, so one function serves every size and
// device-pixel ratio; the colours belong to the drawings themselves and are the same in both themes.

#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace qm {

enum class PaintedIcon { Potato, Tomato, Basket, Cup };

// Draws `icon` into `box` (antialiasing is switched on; the painter's state is restored afterwards).
void paintIcon(QPainter& p, PaintedIcon icon, const QRectF& box);

// A transparent square pixmap of `logicalSize` logical pixels rendered at `devicePixelRatio`.
QPixmap paintedPixmap(PaintedIcon icon, int logicalSize, qreal devicePixelRatio);

// An icon that draws itself at whatever size and device-pixel ratio it is asked for (never a scaled
// bitmap). The disabled mode is drawn at reduced opacity.
QIcon paintedIcon(PaintedIcon icon);

// An icon drawn in one colour by `paint` at whatever size and device-pixel ratio is asked for; the
// disabled mode draws it at `disabledOpacity`.
using GlyphPainter = std::function<void(QPainter&, const QRectF&, const QColor&)>;
QIcon glyphIcon(GlyphPainter paint, const QColor& color, qreal disabledOpacity);

// A fixed square widget showing one painted icon. `opacity` (0..1) fades it, e.g. in the bottom bar.
class PaintedIconWidget : public QWidget {
  Q_OBJECT
  Q_PROPERTY(qreal opacity READ opacity WRITE setOpacity)

 public:
  PaintedIconWidget(PaintedIcon icon, int size, QWidget* parent = nullptr);

  PaintedIcon icon() const { return icon_; }
  qreal opacity() const { return opacity_; }
  void setOpacity(qreal opacity);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  PaintedIcon icon_;
  qreal opacity_ = 1.0;
};

class PotatoIcon final : public PaintedIconWidget {
  Q_OBJECT
 public:
  explicit PotatoIcon(int size = 24, QWidget* parent = nullptr);
};

class TomatoIcon final : public PaintedIconWidget {
  Q_OBJECT
 public:
  explicit TomatoIcon(int size = 24, QWidget* parent = nullptr);
};

class BasketIcon final : public PaintedIconWidget {
  Q_OBJECT
 public:
  explicit BasketIcon(int size = 24, QWidget* parent = nullptr);
};

class CupIcon final : public PaintedIconWidget {
  Q_OBJECT
 public:
  explicit CupIcon(int size = 28, QWidget* parent = nullptr);
};

}  // namespace qm
