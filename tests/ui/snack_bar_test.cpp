/*
 * Tests the notice bar hosted at the bottom of a window. A second show replaces the first notice
 * in the same single host. The action button runs its callback and dismisses the notice, and the
 * button is hidden for a notice without an action. A notice ends on its own duration, emitting
 * hidden and clearing its text. isShowing is checked right away, but widget visibility is only
 * polled with waitUntil until it turns false.
 */
#include "core/widgets/snack_bar.h"

#include "support/await.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace qm {
namespace {

TEST(SnackBar, NewerNoticeReplacesTheShownOneAndTheActionRuns) {
  QWidget window;
  window.resize(360, 700);
  window.show();
  SnackBarHost host(&window);
  EXPECT_FALSE(host.isVisible());

  host.show(QStringLiteral("Saved"));
  int undone = 0;
  // The first notice is still up when this one arrives; the checks below expect only this text and
  // a single host child.
  host.show(QStringLiteral("Task deleted"), SnackAction{QStringLiteral("Undo"), [&undone] { ++undone; }});
  EXPECT_TRUE(host.isShowing());
  EXPECT_EQ(host.text(), QStringLiteral("Task deleted"));
  EXPECT_EQ(window.findChildren<SnackBarHost*>().size(), 1);
  EXPECT_EQ(host.findChild<QLabel*>(QStringLiteral("snackBarText"))->text(), QStringLiteral("Task deleted"));
  // With the 700 px window, the bar's bottom must be at y 684 or above and its top below y 350.
  EXPECT_LE(host.geometry().bottom(), window.height() - 16) << "sits at the bottom, inside the window";
  EXPECT_GT(host.geometry().top(), window.height() / 2);

  auto* action = host.findChild<QPushButton*>(QStringLiteral("snackBarAction"));
  ASSERT_TRUE(action->isVisible());
  EXPECT_EQ(action->text(), QStringLiteral("Undo"));
  QTest::mouseClick(action, Qt::LeftButton);
  EXPECT_EQ(undone, 1);
  EXPECT_FALSE(host.isShowing());
  ASSERT_TRUE(test::waitUntil([&] { return !host.isVisible(); }));

  // A notice without an action shows no button, even after one with.
  host.show(QStringLiteral("Plain"));
  EXPECT_FALSE(action->isVisible());
}

TEST(SnackBar, HidesItselfAfterItsDurationAndTheTimerRestartsOnReplace) {
  QWidget window;
  window.resize(360, 700);
  window.show();
  SnackBarHost host(&window);
  QSignalSpy hidden(&host, &SnackBarHost::hidden);
  host.show(QStringLiteral("First"), {}, 10min);
  // Only this 50 ms duration may apply, not the 10 minutes of the replaced notice, or hidden would
  // not fire while waitUntil is waiting.
  host.show(QStringLiteral("Second"), {}, 50ms);
  ASSERT_TRUE(test::waitUntil([&] { return hidden.count() == 1; }));
  EXPECT_FALSE(host.isShowing());
  EXPECT_TRUE(host.text().isEmpty());
  ASSERT_TRUE(test::waitUntil([&] { return !host.isVisible(); }));
}

}  // namespace
}  // namespace qm
