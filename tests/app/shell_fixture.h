#pragma once

#include "app/main_shell.h"
#include "base/clock.h"
#include "core/registry.h"
#include "core/theme/app_theme.h"
#include "core/theme/system_color_scheme.h"
#include "data/sync/cloud_config.h"
#include "data/sync/sync_service.h"
#include "support/await.h"
#include "support/desktop_fakes.h"
#include "support/env.h"
#include "support/timer_fakes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include <memory>
#include <ostream>

// Readable QString values in gtest messages.
inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

// Waits (running the event loop, at most 5 s) until the condition holds, then checks it with gtest, so
// a timeout is reported as a failure with both values.
#define QM_WAIT_EQ(actual, expected)                               \
  do {                                                             \
    ::qm::test::waitUntil([&] { return (actual) == (expected); }); \
    EXPECT_EQ(actual, expected);                                   \
  } while (0)
#define QM_WAIT_TRUE(condition)                                 \
  do {                                                          \
    ::qm::test::waitUntil([&] { return bool(condition); });     \
    EXPECT_TRUE(condition) << "never became true: " #condition; \
  } while (0)

namespace qm::test {

// Light or dark on request.
class FixedColorScheme final : public SystemColorScheme {
 public:
  std::optional<Brightness> preferred() override { return Brightness::Light; }
};

// A cloud sync service that counts what it is asked.
class CountingSync final : public SyncService {
 public:
  QCoro::Task<SyncStatus> syncNow() override {
    ++syncs;
    co_return SyncStatus{};
  }
  void startRealtime(QString userId) override { realtime << QStringLiteral("start ") + userId; }
  void stopRealtime() override { realtime << QStringLiteral("stop"); }
  QCoro::Task<> pullProfile() override { co_return; }
  QCoro::Task<ProfilePushOutcome> pushProfile() override {
    ++profilePushes;
    const ProfilePushOutcome outcome = profilePushOutcome;
    co_return outcome;
  }

  int syncs = 0;
  int profilePushes = 0;
  ProfilePushOutcome profilePushOutcome = ProfilePushOutcome::clean;
  QStringList realtime;
};

// A registry over a temporary folder with recording desktop services and a configured cloud whose
// sync service counts calls; the clock stands at 12:00 local time on 7 March 2026.
class ShellFixture : public ::testing::Test {
 protected:
  ShellFixture();
  ~ShellFixture() override;

  // Builds the shell, shows it at 360 × 700 and waits for its first frame.
  MainShell& showShell();
  TimerEngine& engine();
  // Settings change as the settings screen would make it; waits until stored.
  void patchSettings(std::function<AppSettings(AppSettings)> update);
  // Runs the engine through the rest of the current running phase (advancing the clock).
  void finishRunningPhase();
  // Starts the current phase and waits until it runs.
  void startPhase();
  // The attribution sheet closes as soon as it opens (tests that do not look at it).
  void closeSheetsAtOnce();
  void signIn(const QString& userId);
  void signOut();
  // The visible dialog with this object name, if any.
  static QWidget* openDialog(const char* objectName);

  FakeClock clock;
  TempDataDir dir;
  RecordingAudio audio;
  RecordingTray trayIcons;
  FakeNotifications notifications;
  FakeTray tray;
  SupabaseService cloud{CloudConfig{QStringLiteral("https://cloud.invalid"), QStringLiteral("key"),
                                    QStringLiteral("https://cloud.invalid/auth.html")}};
  CountingSync* sync = nullptr;
  std::unique_ptr<Registry> registry;
  std::unique_ptr<ThemeController> theme;
  std::unique_ptr<MainShell> shell;
};

// Pictures for people to look at, beside the test programs' build folder (BUILD/screens).
QString screensDir();

}  // namespace qm::test
