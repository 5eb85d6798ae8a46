#pragma once

#include <QPointer>
#include <QWidget>

class QPropertyAnimation;

namespace qm {

// Pages side by side, one page wide each, scrolled by a continuous `position` (0 shows the first page,
// 1.5 half of the second and half of the third). Tapping a tab animates the position; a horizontal
// mouse drag over the page area moves it directly and, on release, snaps to the nearest page (or the
// next one when flicked). Text fields, sliders and scroll bars keep their own drags.
class Pager final : public QWidget {
  Q_OBJECT
  Q_PROPERTY(double position READ position WRITE setPosition NOTIFY positionChanged)

 public:
  explicit Pager(QWidget* parent = nullptr);

  void addPage(QWidget* page);
  int count() const { return int(pages_.size()); }
  QWidget* page(int index) const;

  double position() const { return position_; }
  // Moves at once, clamped to the pages; stops a running animation.
  void setPosition(double position);
  // The page the position rests on or heads for.
  int currentIndex() const { return current_; }
  // Animates to the page (200 ms, ease-out); an index outside the pages is ignored.
  void animateTo(int index);
  bool isAnimating() const;
  bool isDragging() const { return dragging_; }

 Q_SIGNALS:
  void positionChanged(double position);
  // The page the pager settled on or is heading for changed.
  void currentIndexChanged(int index);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void layoutPages();
  void setCurrent(int index);
  bool pressStartsSwipe(QWidget* target) const;
  bool handleMouse(QWidget* target, QEvent* event);

  QList<QPointer<QWidget>> pages_;
  double position_ = 0;
  int current_ = 0;
  QPropertyAnimation* animation_;
  // Drag state: the press point and position, whether a press is armed and whether it became a drag.
  bool armed_ = false;
  bool dragging_ = false;
  // While the widget under a press that became a swipe is sent a release far outside itself (so it
  // drops its pressed state without acting); the filter lets that release through untouched.
  bool cancelling_ = false;
  QPointF pressGlobal_;
  double pressPosition_ = 0;
  qint64 pressTime_ = 0;
  QPointF lastGlobal_;
  qint64 lastTime_ = 0;
  double velocity_ = 0;  // pages per second, positive towards later pages
};

}  // namespace qm
