// The window follows what other processes write to the same store: its task list and its reminders
// change with rows written through another connection, as the command line's are.

#include "core/registry.h"
#include "data/local/app_database.h"
#include "data/repositories/reminders.h"
#include "data/repositories/task_repository.h"
#include "data/sync/auth_service.h"
#include "support/await.h"
#include "support/env.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qm {
namespace {

using test::await;
using Call = test::RecordingReminders::Call;

class ExternalWritesTest : public ::testing::Test {
 protected:
  ExternalWritesTest() {
    RegistryConfig c;
    c.dataDir = dir.path();
    c.clock = &clock;
    c.reminders = &reminders;
    c.followExternalWrites = true;
    registry = std::make_unique<Registry>(c);
  }
  // The other process: its own connection to the same file, without reminders.
  struct Other {
    explicit Other(const QString& path, const Clock& clock) : db(path, clock), repo(db, auth, none) {}
    AppDatabase db;
    AuthService auth;
    NullReminderScheduler none;
    TaskRepository repo;
  };
  std::optional<QList<Task>> list() { return registry->taskListProvider().get().dataOrPrevious(); }
  bool listHas(int size) {
    const auto v = list();
    return v && v->size() == size;
  }
  std::optional<Task> listed(const QString& id) {
    const auto v = list();
    if (!v) return std::nullopt;
    const auto it = std::find_if(v->cbegin(), v->cend(), [&](const Task& t) { return t.id == id; });
    return it == v->cend() ? std::nullopt : std::optional<Task>(*it);
  }
  bool lastCallIs(const QString& id, Call::Kind kind) {
    const Call* c = reminders.lastFor(id);
    return c && c->kind == kind;
  }

  test::TempDataDir dir;
  FakeClock clock{QDateTime(QDate(2025, 6, 18), QTime(10, 0))};
  test::RecordingReminders reminders;
  std::unique_ptr<Registry> registry;
};

// 50 adds, a completion and a delete from another connection reach the open window's task list.
TEST_F(ExternalWritesTest, TheTaskListFollowsAnotherProcesssWrites) {
  TaskRepository& mine = registry->taskRepoProvider();
  for (int i = 0; i < 5; ++i) await(mine.create(QStringLiteral("mine %1").arg(i)));
  ASSERT_TRUE(test::waitUntil([&] { return listHas(5); }));

  Other other(registry->dbProvider().path(), clock);
  QList<Task> added;
  for (int i = 0; i < 50; ++i) added << await(other.repo.create(QStringLiteral("theirs %1").arg(i)));
  await(other.repo.complete(added[0].id));
  await(other.repo.deleteTask(added[1].id));

  ASSERT_TRUE(test::waitUntil([&] {
    const auto done = listed(added[0].id);
    return listHas(54) && done && done->isCompleted;
  })) << (list() ? list()->size() : -1);
  EXPECT_FALSE(listed(added[1].id));
}

// Reminders follow the rows too: a completion or delete elsewhere cancels the window's timer, a task
// written elsewhere with a reminder ahead is armed, and a rename re-arms it with the new title.
TEST_F(ExternalWritesTest, RemindersFollowAnotherProcesssWrites) {
  registry->reminderFollowerProvider();
  TaskRepository& mine = registry->taskRepoProvider();
  NewTaskOptions soon;
  soon.reminderAt = clock.now().addSecs(3600);
  const Task a = await(mine.create(QStringLiteral("a"), soon));
  const Task b = await(mine.create(QStringLiteral("b"), soon));
  ASSERT_TRUE(test::waitUntil([&] { return listHas(2); }));

  Other other(registry->dbProvider().path(), clock);
  const Task c = await(other.repo.create(QStringLiteral("c #home"), soon));
  await(other.repo.complete(a.id));
  await(other.repo.deleteTask(b.id));
  ASSERT_TRUE(test::waitUntil([&] {
    return lastCallIs(a.id, Call::Cancel) && lastCallIs(b.id, Call::Cancel) && lastCallIs(c.id, Call::Schedule);
  }));
  EXPECT_EQ(reminders.lastFor(c.id)->tags, QStringList{"home"});

  TaskPatch rename;
  rename.title = QStringLiteral("c renamed");
  await(other.repo.update(c.id, rename));
  ASSERT_TRUE(test::waitUntil([&] { return reminders.lastFor(c.id)->title == QStringLiteral("c renamed"); }));
}

}  // namespace
}  // namespace qm
