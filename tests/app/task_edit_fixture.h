/*
 * Builds, for each editor test, a registry over a temporary data directory with a fake clock set
 * to Wednesday 2025-06-18 10:00 and recording reminders, then installs timer entries, awaits the
 * settings and sets the light theme. The 360 × 700 window is shown only when a test calls
 * showWindow. Sheets opened over it are found by polling the window's BottomSheet children.
 * Teardown hides the window, resets the theme and drains pending events.
 */
#pragma once

// A registry over a temporary store with a fake clock and a shown 360 × 700 window: what the task
// editor, the schedule sheet and the quick-add card need.

#include "base/clock.h"
#include "features/timer/timer_entries.h"
#include "core/registry.h"
#include "core/theme/app_theme.h"
#include "core/theme/system_color_scheme.h"
#include "core/widgets/bottom_sheet.h"
#include "data/repositories/task_repository.h"
#include "support/await.h"
#include "support/env.h"
#include "support/fakes.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace qm::test {

class EditorFixture : public ::testing::Test {
 protected:
  EditorFixture() {
    clock.set(QDateTime(QDate(2025, 6, 18), QTime(10, 0)));  // a Wednesday
    RegistryConfig c;
    c.dataDir = dir.path();
    c.clock = &clock;
    c.reminders = &reminders;
    registry = std::make_unique<Registry>(c);
    installTimerEntries(*registry);
    await(registry->settingsProvider().loaded());
    theme.setMode(QStringLiteral("light"), false);
    window.resize(360, 700);
  }
  ~EditorFixture() override {
    window.hide();
    theme.setMode(QStringLiteral("light"), false);
    drainEvents();
  }

  void setLanguage(const char* code) {
    await(registry->settingsProvider().patch([code](AppSettings s) {
      s.locale = QString::fromLatin1(code);
      return s;
    }));
  }
  void showWindow() {
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  // The open sheet over the window once it has slid in, or null.
  BottomSheet* openSheet() {
    // Keeps the last fully slid-in, non-closing sheet seen in a poll. Stays null if none appears
    // before waitUntil stops.
    BottomSheet* found = nullptr;
    waitUntil([&] {
      for (auto* s : window.findChildren<BottomSheet*>())
        if (!s->isClosing() && s->progress() >= 1.0) found = s;
      return found != nullptr;
    });
    return found;
  }
  bool noSheetOpen() {
    // Sheets still sliding out count as gone: true once every remaining sheet is closing.
    return waitUntil([&] {
      for (auto* s : window.findChildren<BottomSheet*>())
        if (!s->isClosing()) return false;
      return true;
    });
  }

  TaskRepository& tasks() { return registry->taskRepoProvider(); }
  Task create(const QString& title, NewTaskOptions options = {}) { return await(tasks().create(title, options)); }
  // Dereferences the lookup result, so the id must exist.
  Task task(const QString& id) { return *await(tasks().getById(id)); }
  QList<Task> active() { return await(tasks().getAllActive()); }

  static QString screensDir() {
    QDir d(QCoreApplication::applicationDirPath());
    d.cdUp();
    d.mkpath(QStringLiteral("screens"));
    return d.filePath(QStringLiteral("screens"));
  }

  FakeClock clock;
  TempDataDir dir;
  RecordingReminders reminders;
  // Declared after clock, dir and reminders, so the registry, which is given their addresses and
  // path, is destroyed before them.
  std::unique_ptr<Registry> registry;
  ThemeController theme;
  QWidget window;
};

}  // namespace qm::test
