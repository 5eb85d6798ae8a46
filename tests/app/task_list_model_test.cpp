// The task list model applies each new grouping as a diff keyed by task id: no resets, persistent
// indexes and view state survive, and the rows always equal a fresh build.

#include "features/tasks/task_list_model.h"
#include "support/env.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace qm {
namespace {

// A bare task with a title derived from its id, so the rows differ in their data as well as their
// keys.
Task task(const QString& id, std::optional<QString> parent = std::nullopt) {
  Task t;
  t.id = id;
  t.title = "title " + id;
  t.parentId = std::move(parent);
  return t;
}

// A grouping by hand; `tweak` may change the tasks (now, later, then subtasks) before they are grouped.
TaskGroups groups(const QStringList& now, const QStringList& later = {}, const QHash<QString, QStringList>& subs = {},
                  const std::function<void(QList<Task>&)>& tweak = {}) {
  QList<Task> all;
  for (const auto& id : now) all << task(id);
  for (const auto& id : later) all << task(id);
  for (auto it = subs.begin(); it != subs.end(); ++it)
    for (const auto& id : it.value()) all << task(id, it.key());
  // The tweak sees the tasks in the order now, later, then subtasks. The pointers below are taken
  // from the same positions, in the same order.
  if (tweak) tweak(all);
  TaskGroups g;
  g.source = std::move(all);
  // Taken only after source is moved into g. The const view keeps QList from detaching, so the
  // pointers stay valid as long as g.source is unchanged.
  const QList<Task>& source = std::as_const(g.source);
  qsizetype i = 0;
  for (qsizetype n = 0; n < now.size(); ++n) g.now.append(&source[i++]);
  for (qsizetype n = 0; n < later.size(); ++n) g.later.append(&source[i++]);
  // Walks the same unmodified hash in the same order as the loop above, so each index meets the
  // subtask added there.
  for (auto it = subs.begin(); it != subs.end(); ++it)
    for (qsizetype n = 0; n < it.value().size(); ++n) g.subtasksByParent[it.key()].append(&source[i++]);
  return g;
}

QStringList keys(const TaskListModel& m) {
  QStringList out;
  for (int i = 0; i < m.rowCount(); ++i) {
    const TaskRow& r = m.row(i);
    // Headers show as "[now]" or "[later]"; task rows show their key.
    out << (r.isHeader() ? (r.kind == TaskRowKind::NowHeader ? QString("[now]") : QString("[later]")) : r.key);
  }
  return out;
}

class TaskListModelTest : public ::testing::Test {
 protected:
  TaskListModel model;
  // Checks the model's consistency after every signal, and stops the test at the first breach.
  QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
  // Every test expects zero resets, because each change must arrive as fine-grained signals.
  QSignalSpy resets{&model, &QAbstractItemModel::modelReset};
};

TEST_F(TaskListModelTest, HeadersOnlyForGroupsWithTasksAndSubtasksWhileUnfolded) {
  model.setGroups(groups({"a", "b"}, {}, {{"a", {"a1", "a2"}}}));
  EXPECT_EQ(keys(model), (QStringList{"[now]", "a", "b"}));
  // While folded, the parent row still reports its subtask total.
  EXPECT_EQ(model.row(1).subTotal, 2);
  model.setExpanded("a", true);
  EXPECT_EQ(keys(model), (QStringList{"[now]", "a", "a1", "a2", "b"}));
  // No task is left in the now group, so its header goes too.
  model.setGroups(groups({}, {"x"}));
  EXPECT_EQ(keys(model), (QStringList{"[later]", "x"}));
  model.setLaterOpen(false);
  // A folded later group keeps its header and hides its rows.
  EXPECT_EQ(keys(model), (QStringList{"[later]"}));
  EXPECT_EQ(resets.count(), 0);
}

TEST_F(TaskListModelTest, SmallChangesAreSingleInsertsRemovesMovesAndDataChanges) {
  model.setGroups(groups({"a", "b", "c", "d"}));
  // Tracks "c" through the updates, to prove that persistent indexes follow the row.
  QPersistentModelIndex c(model.index(model.rowOf("c")));

  model.setGroups(groups({"a", "b", "x", "c", "d"}));
  EXPECT_EQ(model.lastDiff().inserted, 1);
  EXPECT_EQ(model.lastDiff().removed, 0);

  model.setGroups(groups({"a", "x", "c", "d"}));
  EXPECT_EQ(model.lastDiff().removed, 1);

  // A single move suffices; relaidOut false means no fallback to a full relayout.
  model.setGroups(groups({"x", "c", "d", "a"}));  // "a" dragged to the end
  EXPECT_EQ(model.lastDiff().moved, 1);
  EXPECT_FALSE(model.lastDiff().relaidOut);

  // all[1] is "c" in the order x, c, d, a, so the data of exactly one row changes.
  auto g = groups({"x", "c", "d", "a"}, {}, {}, [](QList<Task>& all) { all[1].title = "renamed"; });
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  model.setGroups(g);
  EXPECT_EQ(model.lastDiff().changed, 1);
  EXPECT_EQ(changed.count(), 1);
  // The persistent index still points at "c", which now shows the new title.
  EXPECT_EQ(model.row(c.row()).task().title, "renamed");
  EXPECT_EQ(c.row(), model.rowOf("c"));
  EXPECT_EQ(resets.count(), 0);
}

TEST_F(TaskListModelTest, UnfoldedEntriesStayUnfoldedAcrossUpdatesAndFoldWhenSubtasksGo) {
  model.setGroups(groups({"a", "b"}, {}, {{"a", {"a1"}}}));
  model.setExpanded("a", true);
  model.setGroups(groups({"b", "a"}, {}, {{"a", {"a1", "a2"}}}));
  EXPECT_EQ(keys(model), (QStringList{"[now]", "b", "a", "a1", "a2"}));
  // With no subtasks left, the parent is folded again.
  model.setGroups(groups({"b", "a"}));
  EXPECT_FALSE(model.isExpanded("a"));
  model.setGroups(groups({"b", "a"}, {}, {{"a", {"a1"}}}));
  // Subtasks that come back again start folded.
  EXPECT_EQ(keys(model), (QStringList{"[now]", "b", "a"}));
}

TEST_F(TaskListModelTest, RandomUpdatesAlwaysEndAtAFreshBuild) {
  // A fixed seed, so a failing round can be reproduced.
  QRandomGenerator rng(7);
  QStringList pool;
  for (int i = 0; i < 60; ++i) pool << QString("t%1").arg(i);
  for (int round = 0; round < 150; ++round) {
    QStringList shuffled = pool;
    // Fisher-Yates shuffle of the pool.
    for (int i = int(shuffled.size()) - 1; i > 0; --i) shuffled.swapItemsAt(i, int(rng.bounded(i + 1)));
    // Mostly small changes (a few rows shifted), sometimes a full shuffle.
    const int keep = int(rng.bounded(40, 60));
    // Every tenth round uses a full shuffle; the other rounds keep the pool order and shift three
    // rows.
    QStringList now = round % 10 == 0 ? shuffled.mid(0, keep) : pool.mid(0, keep);
    if (round % 10 != 0)
      for (int k = 0; k < 3; ++k) now.move(int(rng.bounded(now.size())), int(rng.bounded(now.size())));
    QStringList later;
    for (const auto& id : shuffled)
      if (!now.contains(id) && later.size() < 5) later << id;
    QHash<QString, QStringList> subs;
    subs[now[0]] = {now[0] + "-s1", now[0] + "-s2"};
    // Sometimes unfolds the first task, so its two subtasks appear in the rows.
    if (rng.bounded(2)) model.setExpanded(now[0], true);
    model.setGroups(groups(now, later, subs));

    TaskListModel fresh;
    // The fresh model is given the same fold state the updated one ended with, so the two are
    // comparable row by row.
    if (model.isExpanded(now[0])) fresh.setExpanded(now[0], true);
    fresh.setGroups(groups(now, later, subs));
    ASSERT_EQ(keys(model), keys(fresh)) << "round " << round;
    for (int i = 0; i < model.rowCount(); ++i)
      ASSERT_EQ(model.row(i), fresh.row(i)) << "round " << round << " row " << i;
  }
  EXPECT_EQ(resets.count(), 0);
}

}  // namespace
}  // namespace qm
