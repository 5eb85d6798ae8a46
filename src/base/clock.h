#pragma once

#include <QDateTime>

namespace qm {

// Source of the current time. Everything time-dependent takes one, so tests can move time by hand.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual QDateTime now() const = 0;
};

class SystemClock final : public Clock {
 public:
  QDateTime now() const override;
  // A process-wide instance for production wiring.
  static const SystemClock& instance();
};

// Manually driven clock for tests and benchmarks.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(QDateTime start = QDateTime::fromSecsSinceEpoch(1'767'225'600));  // 2026-01-01T00:00:00Z
  QDateTime now() const override { return now_; }
  void set(const QDateTime& t) { now_ = t; }
  void advanceMs(qint64 ms) { now_ = now_.addMSecs(ms); }
  void advanceSecs(qint64 s) { now_ = now_.addSecs(s); }

 private:
  QDateTime now_;
};

}  // namespace qm
