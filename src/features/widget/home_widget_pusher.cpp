#include "features/widget/home_widget_pusher.h"

#include "base/clock.h"
#include "core/registry.h"
#include "features/timer/timer_engine.h"
#include "features/widget/widget_actions.h"

#include <cstdlib>

namespace qm {

HomeWidgetPusher::HomeWidgetPusher(Registry& registry, QObject* parent) : QObject(parent), registry_(registry) {
  debounce_.setSingleShot(true);
  debounce_.setInterval(500);
  connect(&debounce_, &QTimer::timeout, this, [this] {
    if (registry_.taskListProvider().get().dataOrPrevious()) pushHomeWidgetFromRegistry(registry_);
  });
  registry_.taskListProvider().listen(this, [this] { schedule(); });
  connect(&registry_.timerProvider(), &TimerEngine::stateChanged, this, [this] {
    if (timerValuesChanged()) schedule();
  });
}

// A tick of a running phase changes nothing a reader needs (it counts down from the end instant), and
// rewriting every row each second would cost a file write per second. The end instant is compared to
// the second, as a tick may land a little early or late.
bool HomeWidgetPusher::timerValuesChanged() {
  const TimerState& s = registry_.timerProvider().state();
  const bool running = s.status == TimerStatus::running;
  const qint64 end = running ? registry_.clock().now().toSecsSinceEpoch() + s.remainingSeconds : 0;
  const bool same = lastTimer_ && lastTimer_->status == s.status && lastTimer_->phase == s.phase &&
                    lastTimer_->activeTaskId == s.activeTaskId &&
                    (running ? std::abs(lastEnd_ - end) <= 1 : lastTimer_->remainingSeconds == s.remainingSeconds);
  if (same) return false;
  lastTimer_ = s;
  lastEnd_ = end;
  return true;
}

void HomeWidgetPusher::schedule() {
  if (!debounce_.isActive()) debounce_.start();
}

}  // namespace qm
