/*
 * Sets up a registry over a temporary folder, with recording fakes, a fixed clock and a counting
 * sync service, and waits for settings to load and the timer engine to restore. The helpers each
 * await their work and drain events. The destructor removes the shell before the registry.
 */
#include "shell_fixture.h"
#include "features/timer/timer_entries.h"

#include "data/repositories/settings_repository.h"
#include "features/timer/timer_engine.h"
#include "support/await.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>

namespace qm::test {

ShellFixture::ShellFixture() : clock(QDateTime(QDate(2026, 3, 7), QTime(12, 0), Qt::LocalTime)) {
  cloud.setClientReady();
  RegistryConfig config;
  config.dataDir = dir.path();
  config.clock = &clock;
  config.reminders = &notifications;
  config.notifications = &notifications;
  config.audio = &audio;
  config.tray = &trayIcons;
  config.cloud = &cloud;
  // The registry gets ownership of the sync service; the fixture keeps a raw pointer for counting,
  // usable while the registry lives.
  config.cloudSync = [this](Registry&) {
    auto s = std::make_unique<CountingSync>();
    sync = s.get();
    return s;
  };
  registry = std::make_unique<Registry>(config);
  installTimerEntries(*registry);
  await(registry->settingsProvider().loaded());
  theme = std::make_unique<ThemeController>(std::make_unique<FixedColorScheme>());
  theme->setMode(QStringLiteral("light"), false);
  await(engine().restored());
}

// The shell holds a reference to the registry, so it is destroyed first. Each drain runs the
// deletions queued by the step before it.
ShellFixture::~ShellFixture() {
  shell.reset();
  drainEvents();
  registry.reset();
  drainEvents();
}

TimerEngine& ShellFixture::engine() {
  return registry->timerProvider();
}

MainShell& ShellFixture::showShell() {
  shell = std::make_unique<MainShell>(*registry, *theme, ShellServices{&tray, &notifications});
  shell->resize(360, 700);
  shell->show();
  EXPECT_TRUE(waitUntil([&] { return shell->hasFirstFrame(); })) << "the shell drew no first frame";
  drainEvents();
  return *shell;
}

void ShellFixture::patchSettings(std::function<AppSettings(AppSettings)> update) {
  await(registry->settingsProvider().patch(std::move(update)));
  drainEvents();
}

void ShellFixture::startPhase() {
  await(engine().start());
  ASSERT_EQ(engine().state().status, TimerStatus::running);
}

void ShellFixture::finishRunningPhase() {
  const int remaining = engine().state().remainingSeconds;
  // Advancing one second past the remainder ends the phase on this tick: 25 s left means advancing
  // 26 s.
  clock.advanceSecs(remaining + 1);
  engine().tick();
  ASSERT_TRUE(waitUntil([&] { return engine().state().status == TimerStatus::idle && !engine().isSaving(); }))
      << "the phase did not complete";
  drainEvents();
}

void ShellFixture::closeSheetsAtOnce() {
  shell->setAttributionSheetOpener(
      [](QWidget*, QString, std::shared_ptr<AttributionDraftBox>) -> QCoro::Task<AttributionStep> { co_return {}; });
}

void ShellFixture::signIn(const QString& userId) {
  registry->authServiceProvider().setSnapshot(AuthStateSnapshot{true, AuthUser{userId, userId + "@example.com"}});
  drainEvents();
}

void ShellFixture::signOut() {
  registry->authServiceProvider().setSnapshot(AuthStateSnapshot{true, std::nullopt});
  drainEvents();
}

// Only visible top-level widgets count, so a hidden dialog that has not been deleted yet reads as
// closed.
QWidget* ShellFixture::openDialog(const char* objectName) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && w->objectName() == QLatin1String(objectName)) return w;
  }
  return nullptr;
}

QString screensDir() {
  const QString path = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../screens")).absolutePath();
  QDir().mkpath(path);
  return path;
}

}  // namespace qm::test
