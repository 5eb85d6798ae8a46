#pragma once

// Timer control on the stored keys alone, for contexts without an engine (the home-screen widget's
// background callback). They ring no bell, touch no tray and raise no notification; an engine
// running in the same process sees their writes only at its next restore.

#include <qcoro/qcorotask.h>

namespace qm {

class Clock;
class PomodoroRepository;
class SettingsRepository;

// Starts an idle phase, pauses a running one, resumes a paused one, or completes a running phase
// whose end has passed (leaving the pending attribution after work).
QCoro::Task<> toggleTimerInBackground(PomodoroRepository& pomodoros, SettingsRepository& settings, const Clock& clock);

// Abandons the stored session, if any, and leaves an idle work phase.
QCoro::Task<> cancelTimerInBackground(PomodoroRepository& pomodoros, SettingsRepository& settings);

}  // namespace qm
