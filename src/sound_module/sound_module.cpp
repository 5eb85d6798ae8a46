// The bell's player as a module loaded on first use: QtMultimedia and the audio libraries under it
// (PulseAudio, libsndfile and its codecs, a dozen in all) would otherwise be mapped and relocated at
// every start of every Quillmere process, the command-line ones included, for a sound that plays
// once a phase. The program reaches it through the plain C functions below (sound_module.h).

#include "sound_module.h"

#include <QAudioDevice>
#include <QFileInfo>
#include <QMediaDevices>
#include <QObject>
#include <QSoundEffect>
#include <QString>
#include <QUrl>

namespace {

struct Player {
  QSoundEffect effect;
  QmSoundPlayingChanged onPlaying = nullptr;
  QmSoundFailed onFailed = nullptr;
  void* context = nullptr;
};

}  // namespace

extern "C" {

QM_SOUND_EXPORT int qm_sound_api_version() {
  return QM_SOUND_API_VERSION;
}

QM_SOUND_EXPORT int qm_sound_has_output() {
  return QMediaDevices::audioOutputs().isEmpty() ? 0 : 1;
}

QM_SOUND_EXPORT void* qm_sound_create(QmSoundPlayingChanged onPlaying, QmSoundFailed onFailed, void* context) {
  auto* p = new Player;
  p->onPlaying = onPlaying;
  p->onFailed = onFailed;
  p->context = context;
  QObject::connect(&p->effect, &QSoundEffect::playingChanged, &p->effect, [p] {
    if (p->onPlaying) p->onPlaying(p->context, p->effect.isPlaying() ? 1 : 0);
  });
  QObject::connect(&p->effect, &QSoundEffect::statusChanged, &p->effect, [p] {
    if (p->effect.status() == QSoundEffect::Error && p->onFailed) p->onFailed(p->context);
  });
  return p;
}

QM_SOUND_EXPORT int qm_sound_load(void* player, const char* utf8Path) {
  auto* p = static_cast<Player*>(player);
  const QString file = QString::fromUtf8(utf8Path);
  if (!QFileInfo(file).isFile()) return 0;
  p->effect.setLoopCount(1);
  p->effect.setVolume(1.0);
  p->effect.setSource(QUrl::fromLocalFile(file));
  return 1;
}

QM_SOUND_EXPORT void qm_sound_play(void* player) {
  auto* p = static_cast<Player*>(player);
  p->effect.stop();
  p->effect.play();
}

QM_SOUND_EXPORT void qm_sound_stop(void* player) {
  static_cast<Player*>(player)->effect.stop();
}

QM_SOUND_EXPORT int qm_sound_is_playing(void* player) {
  return static_cast<Player*>(player)->effect.isPlaying() ? 1 : 0;
}

QM_SOUND_EXPORT void qm_sound_destroy(void* player) {
  delete static_cast<Player*>(player);
}

}  // extern "C"
