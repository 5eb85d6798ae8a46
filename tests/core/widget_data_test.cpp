// The home widget's data file and its background actions without a running instance.

#include "base/clock.h"
#include "features/timer/timer_entries.h"
#include "cli/command_line.h"
#include "features/widget/home_widget_pusher.h"
#include "features/widget/widget_actions.h"
#include "core/data_dir.h"
#include "core/registry.h"
#include "core/services/home_widget.h"
#include "data/local/app_database.h"
#include "data/local/daos/settings_dao.h"
#include "data/repositories/reminders.h"
#include "data/repositories/settings_repository.h"
#include "data/repositories/task_repository.h"
#include "data/sync/auth_service.h"
#include "features/timer/timer_engine.h"
#include "features/timer/timer_persistence.h"
#include "support/await.h"
#include "support/env.h"
#include "support/task_fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

namespace qm {
namespace {

using test::await;

// Builds a bare task whose title repeats its id; parent and completion are the only other fields
// set, and every other field keeps the Task default.
Task task(const QString& id, std::optional<QString> parent = std::nullopt, bool done = false) {
  Task t;
  t.id = id;
  t.title = id;
  t.parentId = parent;
  t.isCompleted = done;
  return t;
}

// The store keeps the task rows as JSON text under task_rows rather than as a nested array, so the
// text is parsed a second time; text that does not parse yields an empty array.
QJsonArray rowsOf(const QJsonObject& store) {
  return QJsonDocument::fromJson(store.value("task_rows").toString().toUtf8()).array();
}

// The two lists differ on purpose: all marks b completed while listed does not, so the 1 of 3
// counts must come from all and the rows from listed. With no expanded ids the parent folds its
// subtasks into one row; with p1 expanded, the parent row is followed by its three subtasks.
TEST(WidgetData, AParentWithThreeSubtasks) {
  const QList<Task> all{task("p1"), task("a", "p1"), task("b", "p1", true), task("c", "p1")};
  const QList<Task> listed{task("p1"), task("a", "p1"), task("b", "p1"), task("c", "p1")};
  const QJsonArray folded = homeWidgetRows(listed, all, {});
  ASSERT_EQ(folded.size(), 1);
  const QJsonObject p = folded[0].toObject();
  // Nine keys pins the shape of a row, so adding or dropping a field fails here.
  EXPECT_EQ(p.keys().size(), 9);
  EXPECT_EQ(p["completedSubCount"].toInt(), 1);
  EXPECT_EQ(p["totalSubCount"].toInt(), 3);
  EXPECT_TRUE(p["hasChildren"].toBool());
  EXPECT_FALSE(p["isExpanded"].toBool());
  const QJsonArray open = homeWidgetRows(listed, all, {"p1"});
  ASSERT_EQ(open.size(), 4);
  EXPECT_TRUE(open[0].toObject()["isExpanded"].toBool());
  for (int i = 1; i < 4; ++i) EXPECT_TRUE(open[i].toObject()["isSubtask"].toBool());
  // A subtask whose parent is not listed still shows.
  EXPECT_EQ(homeWidgetRows({task("a", "gone")}, {}, {}).size(), 1);
}

// The expanded ids may arrive as an array or as JSON text holding one. Non-string entries such as
// the 1 are dropped. Text that is not an array, empty text and a missing key all give an empty
// set.
TEST(WidgetData, ExpandedIdsAreReadDefensively) {
  const auto ids = [](QJsonValue v) {
    QJsonObject o;
    o.insert("expanded_parent_ids", v);
    return expandedParentIds(o);
  };
  EXPECT_EQ(ids(QString(R"([1,"p1"])")), QSet<QString>{"p1"});
  EXPECT_EQ(ids(QJsonArray{1, "p1"}), QSet<QString>{"p1"});
  EXPECT_TRUE(ids(QString("not json")).isEmpty());
  EXPECT_TRUE(ids(QString(R"({"p1":1})")).isEmpty());
  EXPECT_TRUE(ids(QString()).isEmpty());
  EXPECT_TRUE(expandedParentIds({}).isEmpty());
}

// A truncated file reads as an empty store rather than an error, and the next push writes a whole
// store over it.
TEST(WidgetData, TimerValuesAndADamagedFile) {
  test::TempDataDir dir;
  QFile damaged(homeWidgetFile(dir.path()));
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
  damaged.write("{\"task_rows\": [trunc");
  damaged.close();
  EXPECT_TRUE(readHomeWidgetStore(dir.path()).isEmpty());

  // Every timer value is written as a string. A paused timer has no end instant, so the end reads
  // 0 while the remaining 600 s is kept; the phase reads work even though it was never set.
  TimerState paused;
  paused.status = TimerStatus::paused;
  paused.remainingSeconds = 600;
  const QDateTime now = QDateTime::fromSecsSinceEpoch(1'750'000'000);
  pushHomeWidgetData(dir.path(), {task("t1")}, {}, paused, now);
  QJsonObject store = readHomeWidgetStore(dir.path());
  EXPECT_EQ(store["timer_end_at_millis"].toString(), "0");
  EXPECT_EQ(store["timer_remaining_seconds"].toString(), "600");
  EXPECT_EQ(store["timer_status"].toString(), "paused");
  EXPECT_EQ(store["timer_phase"].toString(), "work");
  EXPECT_EQ(rowsOf(store).size(), 1);

  // Once the timer is running, the end instant is now plus the remaining time, in milliseconds: 1
  // 750 000 000 s + 600 s gives 1 750 000 600 000. The title is the active task's title.
  TimerState running = paused;
  running.status = TimerStatus::running;
  running.activeTaskId = "t1";
  pushHomeWidgetData(dir.path(), {task("t1")}, {}, running, now);
  store = readHomeWidgetStore(dir.path());
  EXPECT_EQ(store["timer_end_at_millis"].toString(), QString::number(now.addSecs(600).toMSecsSinceEpoch()));
  EXPECT_EQ(store["timer_title"].toString(), "t1");
}

// The background path with no instance: its own connection, the last signed-in user's rows.
class WidgetBackgroundTest : public ::testing::Test {
 protected:
  // Seeds the database as signed-in user u1 with a parent holding one open child, plus one
  // completed task. The cached user id lets the background run, which signs nobody in, pick u1's
  // rows. Events are drained before closing so that queued writes land first.
  WidgetBackgroundTest() {
    AppDatabase db(databasePath(dir.path()), clock);
    AuthService auth;
    auth.setSnapshot(AuthStateSnapshot{true, AuthUser{"u1", "u1@example.com"}});
    NullReminderScheduler reminders;
    TaskRepository repo(db, auth, reminders);
    parent = await(repo.create("parent")).id;
    NewTaskOptions sub;
    sub.parentId = parent;
    child = await(repo.create("child", sub)).id;
    done = await(repo.create("done")).id;
    await(repo.complete(done));
    SettingsRepository settings{SettingsDao(db)};
    await(settings.setString("_auth_cached_user_id", "u1"));
    test::drainEvents();
    db.close();
  }
  // Clears the message first so that a message left by an earlier call cannot satisfy a later
  // check; returns the exit code.
  int run(const QString& uri) {
    error.clear();
    return await(runWidgetInBackground(uri, dir.path(), clock, &error));
  }
  // Reads a stored row through its own connection. The result is dereferenced, so callers pass
  // only ids that exist.
  Task row(const QString& id) {
    AppDatabase db(databasePath(dir.path()), clock);
    AuthService auth;
    NullReminderScheduler reminders;
    TaskRepository repo(db, auth, reminders);
    const Task t = *await(repo.getById(id));
    db.close();
    return t;
  }

  test::TempDataDir dir;
  // A fixed clock keeps timer arithmetic exact: it moves only when the test advances it.
  FakeClock clock{QDateTime(QDate(2025, 6, 18), QTime(10, 0))};
  QString parent, child, done, error;
};

// Each toggle reports success (exit 0) whether or not the row changes; the completed task is
// reopened and the child completes.
TEST_F(WidgetBackgroundTest, ToggleTaskActsOnTheLastUsersRows) {
  EXPECT_EQ(run("quillmere://toggle_task/" + parent), 0);
  EXPECT_FALSE(row(parent).isCompleted);  // an open subtask holds it
  EXPECT_EQ(run("quillmere://toggle_task/" + done), 0);
  EXPECT_FALSE(row(done).isCompleted);
  EXPECT_EQ(run("quillmere://toggle_task/" + child), 0);
  EXPECT_TRUE(row(child).isCompleted);
  // The rows pushed are the user's (owned by u1, so a signed-out read would show none).
  const QJsonArray rows = rowsOf(readHomeWidgetStore(dir.path()));
  ASSERT_FALSE(rows.isEmpty());
  EXPECT_EQ(rows[0].toObject()["id"].toString(), parent);
}

// Without a running instance the counts come from every live subtask, completed ones too, as the
// running application counts them.
TEST_F(WidgetBackgroundTest, SubtaskCountsTakeCompletedSubtasks) {
  {
    // Adds two more subtasks under parent and completes the second one.
    AppDatabase db(databasePath(dir.path()), clock);
    AuthService auth;
    auth.setSnapshot(AuthStateSnapshot{true, AuthUser{"u1", "u1@example.com"}});
    NullReminderScheduler reminders;
    TaskRepository repo(db, auth, reminders);
    NewTaskOptions sub;
    sub.parentId = parent;
    await(repo.create("second", sub));
    await(repo.complete(await(repo.create("third", sub)).id));
    test::drainEvents();
    db.close();
  }
  EXPECT_EQ(run("quillmere://refresh_widget"), 0);
  const QJsonArray rows = rowsOf(readHomeWidgetStore(dir.path()));
  ASSERT_FALSE(rows.isEmpty());
  const QJsonObject p = rows[0].toObject();
  EXPECT_EQ(p["id"].toString(), parent);
  // child and second are open and third is completed, which gives 1 of 3.
  EXPECT_EQ(p["completedSubCount"].toInt(), 1);
  EXPECT_EQ(p["totalSubCount"].toInt(), 3);
  // The completed task is counted, not listed.
  for (const auto& r : rows) EXPECT_NE(r.toObject()["id"].toString(), done);
}

// Pausing after 60 s leaves 1440 s remaining, so the work phase began at 1500 s; cancel then
// returns the status to idle.
TEST_F(WidgetBackgroundTest, ToggleTimerStartsAndPauses) {
  EXPECT_EQ(run("quillmere://toggle_timer"), 0);
  EXPECT_EQ(readHomeWidgetStore(dir.path())["timer_status"].toString(), "running");
  clock.advanceSecs(60);
  EXPECT_EQ(run("quillmere://toggle_timer"), 0);
  const QJsonObject store = readHomeWidgetStore(dir.path());
  EXPECT_EQ(store["timer_status"].toString(), "paused");
  EXPECT_EQ(store["timer_remaining_seconds"].toString(), "1440");
  EXPECT_EQ(run("quillmere://cancel_timer"), 0);
  EXPECT_EQ(readHomeWidgetStore(dir.path())["timer_status"].toString(), "idle");
}

// Malformed input gives exit code 2 and a one-line message, and no widget file is created. An id
// that names no task is refused the same way.
TEST_F(WidgetBackgroundTest, BadInputChangesNothing) {
  const QString file = homeWidgetFile(dir.path());
  for (const QString& uri :
       {QString("quillmere://open"), QString("quillmere://toggle_task"), QString("quillmere://toggle_task/"),
        QString("https://toggle_timer"), QString("not a uri at all"), QString("quillmere://toggle_timer?x=1")}) {
    SCOPED_TRACE(uri.toStdString());
    EXPECT_EQ(run(uri), 2);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(error.contains('\n'));
    EXPECT_FALSE(QFile::exists(file));
  }
  EXPECT_EQ(run("quillmere://toggle_task/no-such-task"), 2);
  EXPECT_FALSE(QFile::exists(file));
}

// Only a live, visible task can be toggled: a series' hidden template, a deleted task and an unknown id
// are refused (exit code 2, one line) and nothing changes.
TEST_F(WidgetBackgroundTest, ToggleTaskRefusesTemplatesAndDeletedRows) {
  // openTasks counts the active tasks as each call begins. On its first call it also creates a
  // daily series, keeping the id of its hidden template, and a task that it then deletes. Calling
  // it twice makes before the count after that setup, so each refusal must leave that count
  // unchanged.
  QString templateId, deleted;
  const auto openTasks = [&] {
    AppDatabase db(databasePath(dir.path()), clock);
    AuthService auth;
    auth.setSnapshot(AuthStateSnapshot{true, AuthUser{"u1", "u1@example.com"}});
    NullReminderScheduler reminders;
    TaskRepository repo(db, auth, reminders);
    const int n = int(await(repo.getAllActive()).size());
    if (templateId.isEmpty()) {
      NewTaskOptions daily;
      daily.repeatType = "daily";
      templateId = *await(repo.create("water the plants", daily)).repeatTemplateId;
      deleted = await(repo.create("gone")).id;
      await(repo.deleteTask(deleted));
    }
    test::drainEvents();
    db.close();
    return n;
  };
  openTasks();
  const int before = openTasks();
  for (const QString& id : {templateId, deleted, QString("no-such-task")}) {
    SCOPED_TRACE(id.toStdString());
    EXPECT_EQ(run("quillmere://toggle_task/" + id), 2);
    EXPECT_TRUE(error.startsWith("no task with the id ")) << error.toStdString();
    EXPECT_FALSE(error.contains('\n'));
    // row dereferences its result, so for the unknown id the parent is checked in its place.
    EXPECT_FALSE(row(id == "no-such-task" ? parent : id).isCompleted);
    EXPECT_EQ(openTasks(), before);
    EXPECT_FALSE(QFile::exists(homeWidgetFile(dir.path())));
  }
}

// widget.json must be a regular file: a FIFO would block the reader (the command, the window's event
// loop) and a link would have its target overwritten. Anything else is refused, untouched, at once.
TEST_F(WidgetBackgroundTest, OnlyARegularWidgetFileIsReadOrWritten) {
  // For each case the target gets known text and widget.json becomes something other than a
  // regular file. Both commands must then refuse with exit code 1 and name the kind, the pusher's
  // read and write must refuse too, and the target and the timer settings must stay untouched.
  const QString file = homeWidgetFile(dir.path());
  const QString target = dir.file("elsewhere.txt");
  struct Case {
    const char* name;
    std::function<void()> make;
    const char* kind;
  };
  const Case cases[] = {
      {"fifo", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0); }, "a named pipe (FIFO)"},
      {"symlink", [&] { ASSERT_TRUE(QFile::link(target, file)); }, "a symbolic link"},
      {"folder", [&] { ASSERT_TRUE(QDir().mkdir(file)); }, "a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      QFile t(target);
      ASSERT_TRUE(t.open(QIODevice::WriteOnly | QIODevice::Truncate));
      t.write("keep me");
    }
    c.make();
    for (const QString& uri : {QString("quillmere://refresh_widget"), QString("quillmere://toggle_timer")}) {
      // Exit code 1 marks a refused file, as distinct from the 2 given for bad input.
      EXPECT_EQ(run(uri), 1);
      EXPECT_TRUE(error.contains(c.kind)) << error.toStdString();
      EXPECT_FALSE(error.contains('\n'));
    }
    // The running application's pusher refuses the same way, without blocking its event loop.
    QString why;
    EXPECT_TRUE(readHomeWidgetStore(dir.path(), &why).isEmpty());
    EXPECT_TRUE(why.contains(c.kind));
    EXPECT_FALSE(pushHomeWidgetData(dir.path(), {task("t1")}, {}, TimerState{}, clock.now()));
    QFile t(target);
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    EXPECT_EQ(t.readAll(), "keep me");
    // The link must still be a link afterwards, and no other case may have been turned into one.
    EXPECT_EQ(QFileInfo(file).isSymLink(), std::string(c.name) == "symlink");
    // The toggle was refused before it acted.
    AppDatabase db(databasePath(dir.path()), clock);
    SettingsRepository settings{SettingsDao(db)};
    // No stored timer status means the toggle_timer run never started the timer.
    EXPECT_EQ(await(settings.getString(timer_keys::status)), std::nullopt);
    db.close();
    // A real folder needs rmdir; the pipe and the link are removed as files, and removing the link
    // leaves its target in place.
    if (QFileInfo(file).isDir() && !QFileInfo(file).isSymLink()) {
      QDir().rmdir(file);
    } else {
      QFile::remove(file);
    }
  }
}

// widget takes exactly one URI, so none or two is an error. A --data-dir given before it is kept,
// and --quick-add combined with --check is an error.
TEST(WidgetCommandLine, WidgetAndQuickAdd) {
  const auto w = parseCommandLine({"--data-dir", "/d", "widget", "quillmere://toggle_timer"});
  EXPECT_EQ(w.kind, CommandLine::Kind::Widget);
  EXPECT_EQ(w.widgetUri, "quillmere://toggle_timer");
  EXPECT_EQ(w.dataDir, "/d");
  EXPECT_EQ(parseCommandLine({"widget"}).kind, CommandLine::Kind::Error);
  EXPECT_EQ(parseCommandLine({"widget", "a", "b"}).kind, CommandLine::Kind::Error);
  EXPECT_EQ(parseCommandLine({"--quick-add"}).kind, CommandLine::Kind::QuickAdd);
  EXPECT_EQ(parseCommandLine({"--quick-add", "--check"}).kind, CommandLine::Kind::Error);
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// The running application's pusher: a tick of a running phase rewrites nothing (readers count down
// from the end instant); starting and pausing do.
TEST(HomeWidgetPusherTest, RewritesOnTimerChangesButNotOnTicks) {
  test::TempDataDir dir;
  FakeClock clock{QDateTime(QDate(2025, 6, 18), QTime(10, 0))};
  RegistryConfig config;
  config.dataDir = dir.path();
  config.clock = &clock;
  Registry registry(config);
  installTimerEntries(registry);
  await(registry.settingsProvider().loaded());
  HomeWidgetPusher pusher(registry);
  const QString file = homeWidgetFile(dir.path());
  const auto status = [&] { return readHomeWidgetStore(dir.path())["timer_status"].toString(); };

  // Once the start is on disk the file is deleted, so any later push would show up as the file
  // reappearing.
  await(registry.timerProvider().start());
  ASSERT_TRUE(test::waitUntil([&] { return status() == "running"; }));
  ASSERT_TRUE(QFile::remove(file));
  // Three one-second ticks of the running phase; they change only the remaining time, which
  // readers derive from the end instant.
  for (int i = 0; i < 3; ++i) {
    clock.advanceSecs(1);
    registry.timerProvider().tick();
  }
  // Longer than the pusher's debounce: a push would have written the file by now.
  EXPECT_FALSE(test::waitUntil([&] { return QFile::exists(file); }, 1500));

  await(registry.timerProvider().pause());
  ASSERT_TRUE(test::waitUntil([&] { return status() == "paused"; }));
  // 1500 s less the three ticked seconds gives 1497.
  EXPECT_EQ(readHomeWidgetStore(dir.path())["timer_remaining_seconds"].toString(), "1497");
}

}  // namespace
}  // namespace qm
