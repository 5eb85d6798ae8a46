#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QFrame;
class QPropertyAnimation;

namespace qm {

// Pages side by side, one page wide each, scrolled by a continuous `position` (0 shows the first page,
// 1.5 half of the second and half of the third). Tapping a tab animates the position; a horizontal
// mouse drag over the page area moves it directly and, on release, snaps to the nearest page (or the
// next one when flicked). Text fields, sliders and scroll bars keep their own drags.
//
// A wide window may pin one page: it then stays in view at the right edge, the pager's full height,
// behind a one-pixel divider, and the other pages scroll in the area left of it. Pinning and
// unpinning only move pages (nothing is rebuilt, hidden pages keep their state). The position keeps
// its meaning (page indexes); while a page is pinned it never rests on it: the pages around it are
// neighbours, so going from the first page to the third passes through half of each.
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

  // Pins page `index` (−1: none) in a pane `width` wide; the scrolling pages keep `bottomInset`
  // pixels free below them (for a bar laid over the pager). A position resting on the pinned page
  // moves at once to the scrolling page shown last.
  void setPinned(int index, int width = 0, int bottomInset = 0);
  // Ends the pinning; with `restOnIt` the position moves to the page that was pinned (so a page that
  // holds the focus stays in view).
  void unpin(bool restOnIt);
  int pinnedIndex() const { return pinned_; }
  // Where the scrolling pages show (the whole pager when nothing is pinned).
  QRect scrollRect() const;
  // The position counted in scrolling pages only (equal to position() when nothing is pinned): the
  // bottom bar fades its shown items by it.
  double scrollPosition() const;
  // Whether page `index` is fully in view and not moving (a pinned page always is).
  bool isSettledOn(int index) const;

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
  // The pages that scroll (all but the pinned one), in order.
  QList<int> scrolling() const;
  double toScroll(double position) const;
  double fromScroll(double scroll) const;
  bool insidePinned(QWidget* w) const;
  bool pressStartsSwipe(QWidget* target) const;
  bool handleMouse(QWidget* target, QEvent* event);

  QList<QPointer<QWidget>> pages_;
  double position_ = 0;
  int current_ = 0;
  QPropertyAnimation* animation_;
  int pinned_ = -1;
  int paneWidth_ = 0;
  int bottomInset_ = 0;
  // The scrolling page shown last, where a position resting on a page being pinned goes.
  int lastScrollPage_ = 0;
  QFrame* divider_;
  // Drag state: the press point and position, whether a press is armed and whether it became a drag.
  bool armed_ = false;
  bool dragging_ = false;
  // While the widget under a press that became a swipe is sent a release far outside itself (so it
  // drops its pressed state without acting); the filter lets that release through untouched.
  bool cancelling_ = false;
  QPointF pressGlobal_;
  double pressPosition_ = 0;  // in scrolling pages
  qint64 pressTime_ = 0;
  QPointF lastGlobal_;
  qint64 lastTime_ = 0;
  double velocity_ = 0;  // pages per second, positive towards later pages
};

}  // namespace qm
