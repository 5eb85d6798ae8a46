#pragma once

// A registry over a temporary store with a fake clock, a theme, and a window with a snack-bar host:
// what the task screens and the attribution sheet need, as the shell gives it to them.

#include "base/clock.h"
#include "features/timer/timer_entries.h"
#include "core/registry.h"
#include "core/theme/app_theme.h"
#include "core/theme/system_color_scheme.h"
#include "core/widgets/snack_bar.h"
#include "data/local/app_database.h"
#include "data/repositories/task_repository.h"
#include "support/await.h"
#include "support/env.h"
#include "support/fakes.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace qm::test {

class TaskAppFixture : public ::testing::Test {
 protected:
  TaskAppFixture() {
    clock.set(QDateTime(QDate(2025, 6, 18), QTime(10, 0)));
    RegistryConfig c;
    c.dataDir = dir.path();
    c.clock = &clock;
    c.reminders = &reminders;
    registry = std::make_unique<Registry>(c);
    installTimerEntries(*registry);
    await(registry->settingsProvider().loaded());
    theme.setMode(QStringLiteral("light"), false);
    window.resize(360, 700);
    snacks = new SnackBarHost(&window);
  }
  ~TaskAppFixture() override {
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

  TaskRepository& tasks() { return registry->taskRepoProvider(); }
  Task create(const QString& title, NewTaskOptions options = {}) { return await(tasks().create(title, options)); }
  Task task(const QString& id) { return *await(tasks().getById(id)); }
  // Waits until the registry's task list has caught up with the store.
  void waitForList(int size) {
    ASSERT_TRUE(waitUntil([&] {
      const auto v = registry->taskListProvider().get().dataOrPrevious();
      return v && v->size() == size;
    })) << "task list never reached "
        << size;
  }

  // Where screenshots go: <build>/tasks... next to the test program's build folder.
  static QString screensDir() {
    QDir d(QCoreApplication::applicationDirPath());
    d.cdUp();
    d.mkpath(QStringLiteral("screens"));
    return d.filePath(QStringLiteral("screens"));
  }

  FakeClock clock;
  TempDataDir dir;
  RecordingReminders reminders;
  std::unique_ptr<Registry> registry;
  ThemeController theme;
  QWidget window;
  SnackBarHost* snacks = nullptr;
};

}  // namespace qm::test
