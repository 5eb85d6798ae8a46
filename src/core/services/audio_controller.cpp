/*
 * Plays and previews bell sounds through one SoundPlayer that the factory makes on first need.
 * player() creates the player and wires its signals: a failure forgets the loaded sound and
 * reports a pending preview, and playing clears the pending state. playFromStart loads a file only
 * when the requested sound differs from loaded_, then restarts playback. playBell does nothing
 * while disabled, but previewBell plays regardless.
 */
#include "core/services/audio_controller.h"

#include "base/log.h"
#include "core/services/asset_paths.h"

#include <exception>

namespace qm {

AudioController::AudioController(QString assetDir, PlayerFactory factory, QObject* parent)
    : BellAudioService(parent), assetDir_(std::move(assetDir)), factory_(std::move(factory)) {}

AudioController::~AudioController() = default;

// Returns the stored player. While none is stored, the factory is called again on every call, so a
// factory that threw or returned null gets another chance. The connections below are made only
// once, when a new player has just been stored.
SoundPlayer* AudioController::player() {
  if (player_) return player_.get();
  try {
    player_ = factory_ ? factory_() : nullptr;
  } catch (const std::exception& e) {
    log::debug(QStringLiteral("AudioService: no player: ") + QString::fromUtf8(e.what()));
    // Leaving player_ null makes the check below return null, so the next call retries the
    // factory.
    player_.reset();
  }
  if (!player_) return nullptr;
  connect(player_.get(), &SoundPlayer::playingChanged, this, &BellAudioService::playingChanged);
  connect(player_.get(), &SoundPlayer::failed, this, [this](const QString& error) {
    log::debug(QStringLiteral("AudioService: ") + error);
    loaded_.clear();
    if (previewPending_) Q_EMIT previewFailed();
    previewPending_ = false;
  });
  connect(player_.get(), &SoundPlayer::playingChanged, this, [this](bool playing) {
    if (playing) previewPending_ = false;
  });
  return player_.get();
}

bool AudioController::playFromStart(SoundPlayer& player, const QString& sound) {
  if (loaded_ != sound) {
    if (!player.load(soundFile(assetDir_, sound))) {
      log::debug(QStringLiteral("AudioService: cannot load ") + sound);
      loaded_.clear();
      return false;
    }
    loaded_ = sound;
  }
  player.playFromStart();
  return true;
}

void AudioController::playBell(QString sound) {
  if (!enabled_) return;
  if (SoundPlayer* p = player()) playFromStart(*p, sound);
}

void AudioController::previewBell(QString sound) {
  SoundPlayer* p = player();
  if (!p) {
    Q_EMIT previewFailed();
    return;
  }
  // Previewing the sound that is already playing stops it, so a second preview of the same sound
  // acts as a stop.
  if (p->isPlaying() && loaded_ == sound) {
    p->stop();
    return;
  }
  // A player that fails in the background reports it later; until it plays, the preview is pending
  // (a player may report playing before playFromStart returns).
  previewPending_ = !p->isPlaying();
  if (!playFromStart(*p, sound)) {
    previewPending_ = false;
    Q_EMIT previewFailed();
  }
}

bool AudioController::isPlaying() const {
  return player_ && player_->isPlaying();
}

}  // namespace qm
