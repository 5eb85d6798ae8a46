#include "core/startup.h"

#include "base/async.h"
#include "core/deep_links.h"
#include "core/registry.h"
#include "data/local/migrations/migrations.h"
#include "data/sync/cloud_config.h"

namespace qm {

QCoro::Task<> runStartup(Registry& registry, SupabaseService& cloud, NotificationSetup& notifications,
                         LinkSource& links, LinkNavigator* navigator, std::function<void()> desktopSteps) {
  // 2. Settings: the first read opens and upgrades the store. A failed load is raised here.
  SettingsNotifier& settings = registry.settingsProvider();
  co_await settings.loaded();
  (void)settings.currentOrDefaults();  // raises a failed load

  // 3. Language for everything shown before the first screen, notifications included.
  notifications.setLocale(registry.localeProvider());

  // 4. One-time reshaping of legacy rows, before any screen reads tasks.
  co_await runMigrationV1ParentOnlyRepeat(registry.dbProvider(), registry.settingsRepoProvider());
  co_await runMigrationV2TemplateInstanceSplit(registry.dbProvider(), registry.settingsRepoProvider());
  // The migrations stored their flags behind the notifier: read the settings again so what it holds
  // is what the store holds.
  co_await settings.build();
  (void)settings.currentOrDefaults();

  // 5. Cloud: a missing configuration is a log line, never a failure. A stored session is restored
  // here (no network), so a signed-in user is signed in from the first frame. The warm-up request
  // waits for the first frame (the window's part), as its network set-up would delay it.
  co_await cloud.init();
  if (CloudClient* client = cloud.client()) registry.authServiceProvider().attach(client);

  // 6. Notifications: asked for here, answered after the window is up. A notification server still
  // starting at login must not hold the window back; notifications wait for the answer themselves.
  auto notificationsReady = notifications.init();

  // 7-10. The window, tray, launch at login and protocol registration (the shell's part).
  if (desktopSteps) desktopSteps();

  // The timer engine exists from here on, whether or not a screen ever reads it: it restores a
  // running phase and completes one that ran out while the application was closed. (A process
  // without the timer's layer installs no maker and has no engine.)
  if (registry.hasTimerMaker()) registry.timerProvider();
  co_await std::move(notificationsReady);

  // 11. The launching link, then later ones.
  co_await _initDeepLinks(registry, links, navigator);
}

}  // namespace qm
