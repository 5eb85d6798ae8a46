#pragma once

// What the timer engine needs from the desktop: sound, the tray icon and system notifications. The
// real backends live with the other desktop services; the engine sees only these interfaces.

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace qm {

// Plays the end-of-phase bell. Fire-and-forget: failures are handled (and logged) inside.
class AudioService {
 public:
  virtual ~AudioService() = default;
  // Does nothing while disabled.
  virtual void playBell(QString sound) = 0;
  virtual void setEnabled(bool enabled) = 0;
  virtual bool enabled() const = 0;
};

// The notification-area icon that shows the phase and its progress (0 to 1).
class TrayIconService {
 public:
  virtual ~TrayIconService() = default;
  virtual void update(double progress) = 0;
  virtual void setBreak(double progress) = 0;
  virtual void setIdle() = 0;
  // Flashes the icon for a finished phase, then calls onDone (on the event loop) so the caller can
  // put back the icon of its then current state.
  virtual void flashCompletion(std::function<void()> onDone, bool isWork) = 0;
};

// System notifications. A failure reaches the caller as an exception.
class NotificationService {
 public:
  virtual ~NotificationService() = default;
  virtual QCoro::Task<> notify(QString title, QString body) = 0;
};

}  // namespace qm
