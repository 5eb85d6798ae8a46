#pragma once

// The bell: played at the end of a phase (while enabled) and previewed from the settings, with a
// stream telling whether it is playing. Every failure is swallowed and logged; nothing reaches the
// caller.

#include "base/timer_ports.h"

#include <QObject>
#include <QString>

namespace qm {

class BellAudioService : public QObject, public AudioService {
  Q_OBJECT
 public:
  using QObject::QObject;
  // Plays `sound` regardless of enabled, or stops it when that sound's preview is playing.
  virtual void previewBell(QString sound) = 0;
  virtual bool isPlaying() const = 0;

 Q_SIGNALS:
  // True while the player plays, false on every other state (previewBellPlayingStream).
  void playingChanged(bool playing);
  // A preview could not play: no audio output, or the sound could not be prepared or played.
  void previewFailed();
};

// One platform player (created on first use and reused): plays a prepared sound once, from the start.
class SoundPlayer : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // Prepares `file` (play once, volume 1.0). False when it cannot be prepared.
  virtual bool load(const QString& file) = 0;
  virtual void playFromStart() = 0;
  virtual void stop() = 0;
  virtual bool isPlaying() const = 0;

 Q_SIGNALS:
  void playingChanged(bool playing);
  // The prepared sound turned out unplayable (loading happens in the background).
  void failed(const QString& error);
};

}  // namespace qm
