#include "features/tasks/task_reorder.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

// "P1" is pinned, "U1" is not.
QList<Task> list(std::initializer_list<const char*> ids) {
  QList<Task> out;
  for (const char* id : ids) {
    Task t;
    t.id = id;
    t.isPinned = id[0] == 'P';
    out << t;
  }
  return out;
}

QString order(const QList<Task>& tasks) {
  QStringList ids;
  for (const auto& t : tasks) ids << t.id;
  return ids.join(' ');
}

TEST(TaskReorder, ClampsWithinTheDraggedTasksOwnPinnedOrUnpinnedRun) {
  struct Case {
    const char* name;
    QList<Task> list;
    int from;
    int drop;              // a position in the list before the row was taken out
    const char* expected;  // "" when nothing is written
  };
  const Case cases[] = {
      {"unpinned dragged above the pinned lands first of the unpinned", list({"P1", "P2", "U1", "U2"}), 3, 0,
       "P1 P2 U2 U1"},
      {"pinned dragged below the unpinned lands last of the pinned", list({"P1", "P2", "U1", "U2"}), 0, 4,
       "P2 P1 U1 U2"},
      {"move down inside the unpinned run", list({"P1", "U1", "U2", "U3"}), 1, 4, "P1 U2 U3 U1"},
      {"move up inside the pinned run", list({"P1", "P2", "P3", "U1"}), 2, 0, "P3 P1 P2 U1"},
      // An overdue unpinned task stands before the pinned ones of the later bucket: the pinned run is
      // where it stands, not the first p positions of the list.
      {"pinned below pinned after an overdue task", list({"U1", "P1", "P2", "U2"}), 1, 3, "U1 P2 P1 U2"},
      {"pinned above the overdue task stays in its run", list({"U1", "P1", "P2", "U2"}), 2, 0, "U1 P2 P1 U2"},
      {"drop in place (above itself)", list({"U1", "U2", "U3"}), 1, 1, ""},
      {"drop in place (below itself)", list({"U1", "U2", "U3"}), 1, 2, ""},
      {"clamped back to where it was", list({"P1", "U1", "U2"}), 1, 0, ""},
      {"single row", list({"U1"}), 0, 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = reorderedSiblings(c.list, c.from, c.drop);
    EXPECT_EQ(got ? order(*got) : QString(), QString(c.expected));
  }
}

TEST(TaskReorder, OutOfRangeIndicesWriteNothingOrClamp) {
  EXPECT_FALSE(reorderedSiblings(list({"U1", "U2"}), 5, 0));
  EXPECT_FALSE(reorderedSiblings(list({"U1", "U2"}), -1, 0));
  EXPECT_EQ(order(*reorderedSiblings(list({"U1", "U2"}), 0, 99)), "U2 U1");
}

}  // namespace
}  // namespace qm
