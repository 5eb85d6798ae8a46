#pragma once

#include "data/models/timer_state.h"

#include <QObject>
#include <QTimer>

#include <optional>

namespace qm {

class Registry;

// Keeps widget.json in step with the running application: a burst of changes of the task list or the
// timer gives one push 500 ms after its first change (a ticking timer pushes at most twice a second).
// Nothing is pushed before the task list has data, so a start-up never wipes the file to no tasks.
class HomeWidgetPusher final : public QObject {
  Q_OBJECT
 public:
  explicit HomeWidgetPusher(Registry& registry, QObject* parent = nullptr);

 private:
  void schedule();
  bool timerValuesChanged();
  Registry& registry_;
  QTimer debounce_;
  std::optional<TimerState> lastTimer_;
  qint64 lastEnd_ = 0;
};

}  // namespace qm
