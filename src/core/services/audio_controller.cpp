#include "core/services/audio_controller.h"

#include "base/log.h"
#include "core/services/asset_paths.h"

#include <exception>

namespace qm {

AudioController::AudioController(QString assetDir, PlayerFactory factory, QObject* parent)
    : BellAudioService(parent), assetDir_(std::move(assetDir)), factory_(std::move(factory)) {}

AudioController::~AudioController() = default;

SoundPlayer* AudioController::player() {
  if (player_) return player_.get();
  try {
    player_ = factory_ ? factory_() : nullptr;
  } catch (const std::exception& e) {
    log::debug(QStringLiteral("AudioService: no player: ") + QString::fromUtf8(e.what()));
    player_.reset();
  }
  if (!player_) return nullptr;
  connect(player_.get(), &SoundPlayer::playingChanged, this, &BellAudioService::playingChanged);
  connect(player_.get(), &SoundPlayer::failed, this, [this](const QString& error) {
    log::debug(QStringLiteral("AudioService: ") + error);
    loaded_.clear();
  });
  return player_.get();
}

void AudioController::playFromStart(SoundPlayer& player, const QString& sound) {
  if (loaded_ != sound) {
    if (!player.load(soundFile(assetDir_, sound))) {
      log::debug(QStringLiteral("AudioService: cannot load ") + sound);
      loaded_.clear();
      return;
    }
    loaded_ = sound;
  }
  player.playFromStart();
}

void AudioController::playBell(QString sound) {
  if (!enabled_) return;
  if (SoundPlayer* p = player()) playFromStart(*p, sound);
}

void AudioController::previewBell(QString sound) {
  SoundPlayer* p = player();
  if (!p) return;
  if (p->isPlaying() && loaded_ == sound) {
    p->stop();
    return;
  }
  playFromStart(*p, sound);
}

bool AudioController::isPlaying() const {
  return player_ && player_->isPlaying();
}

}  // namespace qm
