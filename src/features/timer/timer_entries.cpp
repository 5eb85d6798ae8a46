/*
 * Registers a maker that builds one TimerEngine from the registry's providers and wires it to the
 * settings notifier. The settings callback captures the notifier by reference, so the notifier
 * must outlive the engine.
 */
#include "features/timer/timer_entries.h"

#include "core/registry.h"
#include "features/timer/timer_engine.h"

namespace qm {

void installTimerEntries(Registry& registry) {
  registry.setTimerMaker([](Registry& r) {
    SettingsNotifier& settings = r.settingsProvider();
    Registry::TimerEnginePtr engine(
        new TimerEngine(TimerEngine::Dependencies{r.pomodoroRepoProvider(), r.sessionAttributionRepoProvider(),
                                                  r.taskRepoProvider(), r.settingsRepoProvider(), r.audioService(),
                                                  r.trayService(), r.notificationService(), r.clock(),
                                                  [&settings] { return settings.state().dataOrPrevious(); }}),
        [](TimerEngine* e) { delete e; });
    // Qt drops this connection when the engine, its receiver, is deleted.
    QObject::connect(&settings, &SettingsNotifier::changed, engine.get(), &TimerEngine::settingsChanged);
    return engine;
  });
}

}  // namespace qm
