#pragma once

// The C interface of the bell's module (quillmere-sound): a QSoundEffect behind plain functions, so the
// program loads it with QLibrary on first use and never links QtMultimedia itself.

#include <QtGlobal>

#define QM_SOUND_API_VERSION 1

#if defined(QM_SOUND_MODULE_BUILD)
#define QM_SOUND_EXPORT Q_DECL_EXPORT
#else
#define QM_SOUND_EXPORT Q_DECL_IMPORT
#endif

extern "C" {

// Called on the thread that created the player (the UI thread).
typedef void (*QmSoundPlayingChanged)(void* context, int playing);
typedef void (*QmSoundFailed)(void* context);

typedef int (*QmSoundApiVersion)();
typedef int (*QmSoundHasOutput)();
typedef void* (*QmSoundCreate)(QmSoundPlayingChanged onPlaying, QmSoundFailed onFailed, void* context);
typedef int (*QmSoundLoad)(void* player, const char* utf8Path);
typedef void (*QmSoundPlay)(void* player);
typedef void (*QmSoundStop)(void* player);
typedef int (*QmSoundIsPlaying)(void* player);
typedef void (*QmSoundDestroy)(void* player);
}
