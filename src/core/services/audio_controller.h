#pragma once

// The bell's rules over a platform player: created lazily (a failed creation is tried again next
// time), the sound prepared only when it changes, a failure forgets the prepared sound so the next
// call prepares it again. A preview that cannot play (no player, no sound, a failure reported later)
// says so with previewFailed, so the page can tell the user.

#include "core/services/audio.h"

#include <functional>
#include <memory>

namespace qm {

class AudioController final : public BellAudioService {
  Q_OBJECT
 public:
  // Returns a new player, or null when the platform cannot make one.
  using PlayerFactory = std::function<std::unique_ptr<SoundPlayer>()>;

  // Sounds are read from "sounds/<name>.wav" in `assetDir`.
  AudioController(QString assetDir, PlayerFactory factory, QObject* parent = nullptr);
  ~AudioController() override;

  void playBell(QString sound) override;
  void setEnabled(bool enabled) override { enabled_ = enabled; }
  bool enabled() const override { return enabled_; }
  void previewBell(QString sound) override;
  bool isPlaying() const override;

 private:
  SoundPlayer* player();
  // False when the sound cannot be prepared.
  bool playFromStart(SoundPlayer& player, const QString& sound);

  QString assetDir_;
  PlayerFactory factory_;
  std::unique_ptr<SoundPlayer> player_;
  QString loaded_;
  bool enabled_ = false;
  bool previewPending_ = false;  // a preview was asked for and has not played yet
};

}  // namespace qm
