#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace qm {

class LinkNavigator;
class LinkSource;
class Registry;
class SupabaseService;

// What start-up needs of the notification service before the window exists.
class NotificationSetup {
 public:
  virtual ~NotificationSetup() = default;
  // The language of the notification application name and texts.
  virtual void setLocale(const QString& locale) = 0;
  virtual QCoro::Task<> init() = 0;
};

// Start-up up to the first screen, in order: load the settings (which opens and upgrades the store),
// pick the language, run the one-time migrations V1 then V2, initialise the cloud connection (logging
// when it is not configured), initialise notifications, run `desktopSteps` (the window, tray, launch
// at login and protocol registration, which belong to the shell), create the timer engine (which
// restores the persisted phase), then route the launching link and subscribe to later ones. Failures
// of the settings load, the migrations and the initialisations end start-up with the error; the link
// routing guards itself.
QCoro::Task<> runStartup(Registry& registry, SupabaseService& cloud, NotificationSetup& notifications,
                         LinkSource& links, LinkNavigator* navigator, std::function<void()> desktopSteps = {});

}  // namespace qm
