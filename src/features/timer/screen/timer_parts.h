#pragma once

#include "data/models/timer_state.h"

#include <QColor>
#include <QWidget>

class QLabel;

namespace qm {

class PaintedIconWidget;

// The phase header: the tomato (work) or the cup (breaks) at 28 px and the phase's name in bold, in
// the phase colour.
class PhaseHeader final : public QWidget {
  Q_OBJECT
 public:
  explicit PhaseHeader(QWidget* parent = nullptr);
  // Changes only what differs.
  void show(TimerPhase phase, const QString& label, const QColor& color);
  QString label() const;
  TimerPhase phase() const { return phase_; }

 private:
  PaintedIconWidget* tomato_;
  PaintedIconWidget* cup_;
  QLabel* label_;
  TimerPhase phase_ = TimerPhase::work;
  QColor color_;
};

// "Growing" / "番茄生长", "Resting" / "休息一下", "Long break" / "长休息".
QString phaseLabel(TimerPhase phase, bool chinese);

// The number the current tomato has: today's and the all-time completed work counts, plus one while
// a work phase runs or is paused. Nothing to show outside the work phase, or when both counts are 0 and
// the timer is idle.
struct TomatoNumbers {
  int today = 0;
  int total = 0;
};
std::optional<TomatoNumbers> tomatoNumbers(const TimerState& state, qint64 todayCount, qint64 totalCount);

// Today's harvest: a pill with a flame and "n pomodoros completed today".
class TodayPill final : public QWidget {
  Q_OBJECT
 public:
  explicit TodayPill(QWidget* parent = nullptr);
  void show(const QString& text, const QColor& fill, const QColor& ink, const QColor& flame);
  QString text() const { return text_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  QColor fill_, ink_, flame_;
};

}  // namespace qm
