#pragma once

// The bell's player on desktops: QSoundEffect (QtMultimedia), which decodes the WAV itself and plays it
// with low latency. It lives in a module (quillmere-sound, src/sound_module) loaded on the first bell,
// so no Quillmere process maps the audio libraries before it needs them.

#include "core/services/audio.h"
#include "core/services/audio_controller.h"

#include <QStringList>

namespace qm {

struct SoundModule;

class SoundEffectPlayer final : public SoundPlayer {
  Q_OBJECT
 public:
  // Use soundEffectPlayerFactory(), which checks that the module loads.
  explicit SoundEffectPlayer(const SoundModule& module, QObject* parent = nullptr);
  ~SoundEffectPlayer() override;

  bool load(const QString& file) override;
  void playFromStart() override;
  void stop() override;
  bool isPlaying() const override;

 private:
  const SoundModule& module_;
  void* player_;
  QString file_;
};

// Where the module is looked for, without the platform's suffix: beside the program (the build tree),
// where `cmake --install` puts it relative to the program, then the build tree the program was built in
// (test programs run from a folder below it).
QStringList soundModuleCandidates(const QString& programDir);

// The loaded module, or null (logged once) when it cannot be found or is of another version.
const SoundModule* soundModule();

// Makes SoundEffectPlayers; none while the module is missing or the system has no audio output (asked
// again next time).
AudioController::PlayerFactory soundEffectPlayerFactory();

}  // namespace qm
