#include "features/timer/screen/abandon_dialog.h"

#include "base/async.h"
#include "base/log.h"
#include "core/widgets/dialogs.h"
#include "features/timer/timer_engine.h"

#include <QPointer>
#include <QWidget>

namespace qm {

AbandonTarget abandonTargetOf(const TimerState& state) {
  return AbandonTarget{state.phase, state.activeSessionId};
}

bool abandonStillApplies(const AbandonTarget& target, const TimerState& now) {
  return abandonTargetOf(now) == target;
}

AbandonTexts abandonTexts(TimerPhase phase, bool chinese) {
  if (isBreak(phase)) {
    return chinese ? AbandonTexts{QStringLiteral("取消休息"), QStringLiteral("休息正在进行中，确定要取消休息吗？"),
                                  QStringLiteral("继续休息"), QStringLiteral("确认取消")}
                   : AbandonTexts{QStringLiteral("Cancel rest"), QStringLiteral("Rest is in progress — cancel it?"),
                                  QStringLiteral("Keep resting"), QStringLiteral("Cancel rest")};
  }
  return chinese ? AbandonTexts{QStringLiteral("取消番茄"), QStringLiteral("番茄正在生长中，确定要取消这个番茄吗？"),
                                QStringLiteral("继续番茄"), QStringLiteral("确认取消")}
                 : AbandonTexts{QStringLiteral("Cancel pomodoro"),
                                QStringLiteral("The pomodoro is still growing — cancel it?"),
                                QStringLiteral("Keep growing"), QStringLiteral("Cancel pomodoro")};
}

QCoro::Task<bool> askToAbandon(QWidget* parent, TimerEngine* engine, bool chinese) {
  QPointer<QWidget> alive(parent);
  QPointer<TimerEngine> engineAlive(engine);
  // Remembered now: the texts and the phase to cancel are those of the moment the user asked.
  const AbandonTarget target = abandonTargetOf(engine->state());
  const AbandonTexts texts = abandonTexts(target.phase, chinese);
  // Keeping is the filled answer; cancelling is a text button in the error colour.
  ChoiceDialogSpec spec;
  spec.title = texts.title;
  spec.text = texts.body;
  spec.no = {texts.keep, DialogButtonLook::Filled, {}};
  spec.yes = {texts.confirm, DialogButtonLook::Danger, {}};
  auto ask = confirmDialog(parent, spec);
  const bool confirmed = co_await std::move(ask);
  if (!confirmed || !alive || !engineAlive) co_return false;
  if (!abandonStillApplies(target, engine->state())) {
    // The phase asked about ended while the dialog was open; whatever runs now was not asked about.
    log::debug(QStringLiteral("Abandon skipped: the phase it was asked for has ended"));
    co_return false;
  }
  detach(engine->abandon(), QStringLiteral("Timer abandon failed: "));
  co_return true;
}

}  // namespace qm
