#pragma once

// The bell's player on desktops: QSoundEffect (QtMultimedia), which decodes the WAV itself and plays it
// with low latency.

#include "core/services/audio.h"
#include "core/services/audio_controller.h"

class QSoundEffect;

namespace qm {

class SoundEffectPlayer final : public SoundPlayer {
  Q_OBJECT
 public:
  explicit SoundEffectPlayer(QObject* parent = nullptr);

  bool load(const QString& file) override;
  void playFromStart() override;
  void stop() override;
  bool isPlaying() const override;

 private:
  QSoundEffect* effect_;
  QString file_;
};

// Makes SoundEffectPlayers; none while the system has no audio output (asked again next time).
AudioController::PlayerFactory soundEffectPlayerFactory();

}  // namespace qm
