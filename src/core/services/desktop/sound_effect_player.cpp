/*
 * Finds a sound library on first use, checks its API version, and copies its C entry points into a
 * table that stays loaded for the life of the process. Each SoundEffectPlayer wraps one opaque
 * player handle from that table and forwards load, play, stop and isPlaying to it. The player
 * passes itself as the callback context, so the module's callbacks can turn into playingChanged
 * and failed signals. The factory looks up the module on every call, but the search itself runs
 * only once; whether the system has audio output is asked again on every call.
 */
#include "core/services/desktop/sound_effect_player.h"

#include "base/log.h"
#include "sound_module/sound_module.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

namespace qm {

// Filled only in full: loadModule returns a module only when every pointer resolved, so callers
// never check them for null.
struct SoundModule {
  QmSoundHasOutput hasOutput = nullptr;
  QmSoundCreate create = nullptr;
  QmSoundLoad load = nullptr;
  QmSoundPlay play = nullptr;
  QmSoundStop stop = nullptr;
  QmSoundIsPlaying isPlaying = nullptr;
  QmSoundDestroy destroy = nullptr;
};

// Tried in this order, and the first library that loads and matches the version wins; QLibrary
// adds the platform's suffix itself.
QStringList soundModuleCandidates(const QString& programDir) {
  QStringList out{programDir + QStringLiteral("/quillmere-sound")};
#ifdef QM_SOUND_MODULE_RELDIR
  out << QDir::cleanPath(programDir + QStringLiteral("/" QM_SOUND_MODULE_RELDIR "/quillmere-sound"));
#endif
#ifdef QM_SOUND_MODULE_BUILD_DIR
  out << QStringLiteral(QM_SOUND_MODULE_BUILD_DIR "/quillmere-sound");
#endif
  return out;
}

namespace {

// A library that loads but has the wrong version, or lacks any one symbol, is unloaded and the
// next candidate is tried.
std::optional<SoundModule> loadModule() {
  for (const QString& candidate : soundModuleCandidates(QCoreApplication::applicationDirPath())) {
    // Never unloaded: players made from it live until the process ends.
    auto* library = new QLibrary(candidate);
    if (!library->load()) {
      delete library;
      continue;
    }
    const auto version = reinterpret_cast<QmSoundApiVersion>(library->resolve("qm_sound_api_version"));
    SoundModule m;
    m.hasOutput = reinterpret_cast<QmSoundHasOutput>(library->resolve("qm_sound_has_output"));
    m.create = reinterpret_cast<QmSoundCreate>(library->resolve("qm_sound_create"));
    m.load = reinterpret_cast<QmSoundLoad>(library->resolve("qm_sound_load"));
    m.play = reinterpret_cast<QmSoundPlay>(library->resolve("qm_sound_play"));
    m.stop = reinterpret_cast<QmSoundStop>(library->resolve("qm_sound_stop"));
    m.isPlaying = reinterpret_cast<QmSoundIsPlaying>(library->resolve("qm_sound_is_playing"));
    m.destroy = reinterpret_cast<QmSoundDestroy>(library->resolve("qm_sound_destroy"));
    if (version && version() == QM_SOUND_API_VERSION && m.hasOutput && m.create && m.load && m.play && m.stop &&
        m.isPlaying && m.destroy) {
      return m;
    }
    log::debug(QStringLiteral("AudioService: ") + library->fileName() + QStringLiteral(" is not this version's"));
    library->unload();
    delete library;
  }
  log::debug(QStringLiteral("AudioService: the sound module (quillmere-sound) was not found"));
  return std::nullopt;
}

}  // namespace

const SoundModule* soundModule() {
  // A function-local static is built once, so the search and its log lines happen only on the
  // first call; a failed search is never retried.
  static const std::optional<SoundModule> module = loadModule();
  return module ? &*module : nullptr;
}

SoundEffectPlayer::SoundEffectPlayer(const SoundModule& module, QObject* parent)
    : SoundPlayer(parent), module_(module) {
  // The callbacks are lambdas with no captures, so they convert to plain function pointers; `this`
  // goes in as the context and is cast back inside them. The failure message uses file_ as load
  // last set it.
  player_ = module_.create(
      [](void* self, int playing) { Q_EMIT static_cast<SoundEffectPlayer*>(self)->playingChanged(playing != 0); },
      [](void* self) {
        auto* p = static_cast<SoundEffectPlayer*>(self);
        Q_EMIT p->failed(QStringLiteral("cannot play ") + p->file_);
      },
      this);
}

SoundEffectPlayer::~SoundEffectPlayer() {
  // module_ refers to the static table in soundModule(), so it is still there when players are
  // destroyed.
  module_.destroy(player_);
}

bool SoundEffectPlayer::load(const QString& file) {
  // A path that is not a regular file returns false without changing file_.
  if (!QFileInfo(file).isFile()) return false;
  file_ = file;
  return module_.load(player_, file.toUtf8().constData()) != 0;
}

void SoundEffectPlayer::playFromStart() {
  module_.play(player_);
}

void SoundEffectPlayer::stop() {
  module_.stop(player_);
}

bool SoundEffectPlayer::isPlaying() const {
  return module_.isPlaying(player_) != 0;
}

AudioController::PlayerFactory soundEffectPlayerFactory() {
  return []() -> std::unique_ptr<SoundPlayer> {
    const SoundModule* module = soundModule();
    if (!module) return nullptr;
    // Asked on every factory call, so audio output that appears later is picked up.
    if (!module->hasOutput()) {
      log::debug(QStringLiteral("AudioService: no audio output"));
      return nullptr;
    }
    return std::make_unique<SoundEffectPlayer>(*module);
  };
}

}  // namespace qm
