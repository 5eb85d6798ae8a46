#pragma once

#include "data/models/timer_state.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace qm {

class TimerEngine;

// The phase an abandon dialog was opened for: its phase and its session (none while idle in a break).
struct AbandonTarget {
  TimerPhase phase = TimerPhase::work;
  std::optional<QString> sessionId;
  bool operator==(const AbandonTarget&) const = default;
};

AbandonTarget abandonTargetOf(const TimerState& state);

// Whether confirming still cancels what the dialog asked about: the same phase with the same session.
// After that phase ended (the dialog was left open through its end, or the next phase has started),
// confirming must not cancel whatever runs now.
bool abandonStillApplies(const AbandonTarget& target, const TimerState& now);

// The texts of the dialog for a phase, in the language of `chinese`.
struct AbandonTexts {
  QString title;
  QString body;
  QString keep;
  QString confirm;
};
AbandonTexts abandonTexts(TimerPhase phase, bool chinese);

// Asks whether to cancel the phase the engine is in now (a dialog that a click outside closes, which
// cancels nothing) and, on confirmation, abandons it unless that phase has ended meanwhile. Returns
// whether the engine was told to abandon.
QCoro::Task<bool> askToAbandon(QWidget* parent, TimerEngine* engine, bool chinese);

}  // namespace qm
