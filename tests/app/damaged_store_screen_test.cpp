// The window on a damaged store shows the error and the file instead of the list, and writes nothing.

#include "data/local/app_database.h"
#include "features/tasks/task_list_screen.h"
#include "l10n/app_localizations.h"
#include "support/store_fixtures.h"
#include "task_app_fixture.h"

#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace qm {
namespace {

class DamagedStoreScreenTest : public test::TaskAppFixture {};

TEST_F(DamagedStoreScreenTest, TheListGivesWayToTheErrorNamingTheFile) {
  AppDatabase& db = registry->dbProvider();
  test::insertPlainTasks(db, 400);
  // The store is closed before its pages are damaged, and the path is taken from the closed store.
  // The 400 plain tasks fill the file before pages 3 and 4 are damaged.
  db.close();
  const QString path = db.path();
  test::damagePages(path, 3, 4);

  auto* layout = new QVBoxLayout(&window);
  auto* screen = new TaskListScreen(*registry, theme, *snacks, &window);
  layout->addWidget(screen);
  showWindow();
  auto* error = screen->findChild<QLabel*>(QStringLiteral("taskListError"));
  ASSERT_TRUE(error);
  // The error label is waited for rather than checked at once, since it becomes visible only after
  // the screen has tried to load the damaged store.
  ASSERT_TRUE(test::waitUntil([&] { return error->isVisible(); }));
  EXPECT_TRUE(error->text().contains(QDir::toNativeSeparators(path))) << error->text().toStdString();
  EXPECT_TRUE(error->text().contains(registry->stringsProvider()->storeErrorDamaged())) << error->text().toStdString();
  window.grab().save(screensDir() + QStringLiteral("/tasks-damaged-store.png"));
  // After the error is shown, a new task still fails with StoreDamagedError, so the screen has not
  // replaced the damaged store.
  EXPECT_THROW(create(QStringLiteral("one more")), StoreDamagedError);
}

}  // namespace
}  // namespace qm
