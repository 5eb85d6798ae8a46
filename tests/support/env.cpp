/*
 * Test environment helpers: a scoped TZ override, a log capture that swaps the log sink for one
 * that appends under a mutex and later restores the old sink, and a short event pump.
 */
#include "support/env.h"

#include "support/await.h"

#include <QMutex>

#include <ctime>

namespace qm::test {

ScopedTimeZone::ScopedTimeZone(const char* tz)
    : previous_(qgetenv("TZ")), hadPrevious_(qEnvironmentVariableIsSet("TZ")) {
  qputenv("TZ", tz);
  // tzset() makes the C time functions pick up the changed TZ at once.
  tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
  if (hadPrevious_) {
    qputenv("TZ", previous_);
  } else {
    qunsetenv("TZ");
  }
  tzset();
}

struct LogCapture::State {
  mutable QMutex mutex;
  QStringList lines;
};

LogCapture::LogCapture() : state_(new State) {
  State* s = state_;
  // The lambda captures the State pointer, not this, and the mutex guards lines against writes
  // from other threads.
  previous_ = log::setSink([s](const QString& line) {
    QMutexLocker lock(&s->mutex);
    s->lines << line;
  });
}

LogCapture::~LogCapture() {
  log::setSink(previous_);
  delete state_;
}

QStringList LogCapture::lines() const {
  QMutexLocker lock(&state_->mutex);
  return state_->lines;
}

void drainEvents(int rounds) {
  for (int i = 0; i < rounds; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace qm::test
