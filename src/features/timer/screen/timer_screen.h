#pragma once

#include "data/models/timer_state.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

class QLabel;
class QScrollArea;

namespace qm {

class ClockText;
class PhaseHeader;
class Registry;
class ThemeController;
class TimerControls;
class TimerEngine;
class TimerRing;
class TodayPill;

// The timer tab: the phase header, the ring with the remaining time and the tomato numbers, the
// controls and today's harvest. It keeps no state of its own: every element follows the timer state
// and the tomato counts through the registry and changes only when what it shows changed, so a
// running phase repaints the ring and the time once a second and nothing else.
class TimerScreen final : public QWidget {
  Q_OBJECT
 public:
  TimerScreen(Registry& registry, ThemeController& theme, QWidget* parent = nullptr);

  // Space on the timer tab: start when idle, pause when running, resume when paused.
  void toggleStartPause();

  TimerRing* ring() const { return ring_; }
  ClockText* clock() const { return clock_; }
  PhaseHeader* header() const { return header_; }
  QLabel* counters() const { return counters_; }
  TodayPill* todayPill() const { return todayPill_; }
  TimerControls* controls() const { return controls_; }

 private:
  void refreshState();
  void refreshCounts();
  void refreshColors();
  void retranslate();
  QColor phaseColor() const;
  bool chinese() const;
  QCoro::Task<> askToAbandon();

  Registry& registry_;
  ThemeController& theme_;
  TimerEngine& engine_;
  QScrollArea* scroll_;
  PhaseHeader* header_;
  TimerRing* ring_;
  ClockText* clock_;
  QLabel* counters_;
  TimerControls* controls_;
  TodayPill* todayPill_;
};

}  // namespace qm
