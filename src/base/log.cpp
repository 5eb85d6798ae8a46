/*
 * Routes debug lines to a replaceable sink. The sink is copied under the mutex and called outside
 * it, so a sink may itself call debug or setSink without deadlocking on the lock.
 */
#include "base/log.h"

#include <QDebug>
#include <QMutex>

namespace qm::log {
namespace {
QMutex& sinkMutex() {
  static QMutex m;
  return m;
}
Sink& currentSink() {
  static Sink s;
  return s;
}
}  // namespace

void debug(const QString& line) {
  Sink sink;
  {
    QMutexLocker lock(&sinkMutex());
    sink = currentSink();
  }
  if (sink) {
    sink(line);
  } else {
    qDebug().noquote() << line;
  }
}

Sink setSink(Sink sink) {
  QMutexLocker lock(&sinkMutex());
  Sink previous = std::move(currentSink());
  currentSink() = std::move(sink);
  return previous;
}

}  // namespace qm::log
