/*
 * The real clock is one shared static instance; the fake clock keeps its start time in local time.
 */
#include "base/clock.h"

namespace qm {

QDateTime SystemClock::now() const {
  return QDateTime::currentDateTime();
}

const SystemClock& SystemClock::instance() {
  static const SystemClock clock;
  return clock;
}

FakeClock::FakeClock(QDateTime start) : now_(start.toLocalTime()) {}

}  // namespace qm
