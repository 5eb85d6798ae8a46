#include "core/services/desktop/sound_effect_player.h"

#include "base/log.h"

#include <QAudioDevice>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

namespace qm {

SoundEffectPlayer::SoundEffectPlayer(QObject* parent) : SoundPlayer(parent), effect_(new QSoundEffect(this)) {
  connect(effect_, &QSoundEffect::playingChanged, this, [this] { Q_EMIT playingChanged(effect_->isPlaying()); });
  connect(effect_, &QSoundEffect::statusChanged, this, [this] {
    if (effect_->status() == QSoundEffect::Error) Q_EMIT failed(QStringLiteral("cannot play ") + file_);
  });
}

bool SoundEffectPlayer::load(const QString& file) {
  if (!QFileInfo(file).isFile()) return false;
  file_ = file;
  effect_->setLoopCount(1);
  effect_->setVolume(1.0);
  effect_->setSource(QUrl::fromLocalFile(file));
  return true;
}

void SoundEffectPlayer::playFromStart() {
  effect_->stop();
  effect_->play();
}

void SoundEffectPlayer::stop() {
  effect_->stop();
}

bool SoundEffectPlayer::isPlaying() const {
  return effect_->isPlaying();
}

AudioController::PlayerFactory soundEffectPlayerFactory() {
  return []() -> std::unique_ptr<SoundPlayer> {
    if (QMediaDevices::audioOutputs().isEmpty()) {
      log::debug(QStringLiteral("AudioService: no audio output"));
      return nullptr;
    }
    return std::make_unique<SoundEffectPlayer>();
  };
}

}  // namespace qm
