/*
 * Drives the main window end to end through the ShellFixture. showShell builds and shows a
 * MainShell on the fixture's registry, theme, fake tray and fake notifications. The tests then act
 * as a user would, with clicks, key presses and synthetic mouse and window events, and check the
 * pager, bottom bar, focus lock, tray and timer engine. Several tests run a table of cases in one
 * body, and those that build a shell per case call shell.reset() at the end so the next case
 * starts from freshly patched settings. Waits go through waitUntil and QM_WAIT_*, because tab
 * moves, syncs and sheet openings finish on later event-loop turns.
 */
#include "app/bottom_bar.h"
#include "app/break_end_dialog.h"
#include "app/focus_lock.h"
#include "app/main_shell.h"
#include "app/pager.h"
#include "core/widgets/completion.h"
#include "core/widgets/deferred_page.h"
#include "core/widgets/snack_bar.h"
#include "data/repositories/pomodoro_repository.h"
#include "data/repositories/settings_repository.h"
#include "data/repositories/task_repository.h"
#include "features/timer/screen/timer_controls.h"
#include "features/timer/screen/timer_screen.h"
#include "features/timer/timer_engine.h"
#include "shell_fixture.h"
#include "support/await.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <cmath>
#include <string>

namespace qm {
namespace {

using test::await;
using test::drainEvents;
using test::waitUntil;

// Each item's look is driven by one value t, its nearness to the pager position. The table fits t
// = max(0, 1 − |position − index|): position 1.25 gives item 1 a t of 0.75 and item 2 a t of 0.25,
// while item 0 at position 2.0 gets 0.
TEST(BottomBarLook, FollowsThePagePosition) {
  const QColor muted(100, 100, 100);
  const QColor primary(200, 50, 0);
  struct Case {
    double position;
    int index;
    double t;
    int alpha;
  };
  // Alpha is the rounded 30 × t, so halves round up: 0.75 gives 22.5, expected as 23, and 0.25
  // gives 7.5, expected as 8.
  const Case cases[] = {
      {0.0, 0, 1.0, 30},   {0.0, 1, 0.0, 0},   {0.5, 0, 0.5, 15}, {0.5, 1, 0.5, 15},
      {1.25, 1, 0.75, 23}, {1.25, 2, 0.25, 8}, {2.0, 0, 0.0, 0},  {2.0, 2, 1.0, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QStringLiteral("position %1, item %2").arg(c.position).arg(c.index).toStdString());
    const BottomBarItemLook look = bottomBarItemLook(c.position, c.index, muted, primary);
    EXPECT_DOUBLE_EQ(look.t, c.t);
    EXPECT_EQ(look.highlight.alpha(), c.alpha);
    // The highlight keeps the primary colour and only fades in. The label blends from muted to
    // primary: red goes 100 → 200 and green goes 100 → 50 as t goes from 0 to 1.
    EXPECT_EQ(look.highlight.rgb(), primary.rgb());
    EXPECT_DOUBLE_EQ(look.iconOpacity, 0.55 + 0.45 * c.t);
    EXPECT_EQ(look.label.red(), int(std::lround(100 + 100 * c.t)));
    EXPECT_EQ(look.label.green(), int(std::lround(100 - 50 * c.t)));
  }
}

class ShellTest : public test::ShellFixture {};

TEST_F(ShellTest, TabsFollowTapsKeysAndDragsAndTheBarFadesAcross) {
  MainShell& s = showShell();
  Pager* pager = s.pager();
  ASSERT_EQ(pager->count(), 3);
  EXPECT_EQ(pager->currentIndex(), 0);

  // Tapping the third item scrolls to index 2, after which that item is fully on and the first
  // item fully off.
  QTest::mouseClick(s.bottomBar()->item(2), Qt::LeftButton);
  QM_WAIT_EQ(pager->position(), 2.0);
  EXPECT_DOUBLE_EQ(s.bottomBar()->item(2)->look().t, 1.0);
  EXPECT_DOUBLE_EQ(s.bottomBar()->item(0)->look().t, 0.0);

  // Ctrl+2 selects index 1, because the shortcuts are numbered from one.
  QTest::keyClick(&s, Qt::Key_2, Qt::ControlModifier);
  QM_WAIT_EQ(pager->position(), 1.0);
  EXPECT_EQ(pager->currentIndex(), 1);

  // A drag moves the pages with the pointer: half a page to the left shows half of the history page.
  // The drag starts on the Start button: a swipe must not press it.
  const int w = pager->width();
  QWidget* timer = s.timerScreen()->controls()->mainButton();
  const QPoint start(timer->width() / 2, timer->height() / 2);
  // Screen positions as the pointer moves; the button itself moves with the pages.
  const QPoint origin = timer->mapToGlobal(QPoint(0, 0));
  // The event's local point is worked out from the button's present place on every call, because
  // the button slides with the page. Moves carry no changed button, while press and release carry
  // the left one.
  auto send = [timer, origin](QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
    const QPoint global = origin + pos;
    QMouseEvent e(type, timer->mapFromGlobal(global), global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  buttons, Qt::NoModifier);
    QApplication::sendEvent(timer, &e);
  };
  // A press, a short 20-pixel move, then a move of a quarter of the pager's width to the left. The
  // pager now sits at 1.25, a quarter of the way towards index 2.
  send(QEvent::MouseButtonPress, start, Qt::LeftButton);
  send(QEvent::MouseMove, start - QPoint(20, 0), Qt::LeftButton);
  send(QEvent::MouseMove, start - QPoint(w / 4, 0), Qt::LeftButton);
  EXPECT_TRUE(pager->isDragging());
  EXPECT_NEAR(pager->position(), 1.25, 0.01);
  EXPECT_NEAR(s.bottomBar()->item(1)->look().t, 0.75, 0.01);
  EXPECT_NEAR(s.bottomBar()->item(2)->look().t, 0.25, 0.01);
  // Let go after a pause before half way: back to the timer.
  QTest::qWait(150);
  // The release comes a quarter of the way across, short of half, so the pager settles back on
  // index 1.
  send(QEvent::MouseButtonRelease, start - QPoint(w / 4, 0), Qt::NoButton);
  QM_WAIT_EQ(pager->position(), 1.0);
  EXPECT_FALSE(pager->isDragging());
  // Draining first lets any click the release might have queued run before the engine is checked.
  // A press reaching the main button would have started the phase.
  drainEvents();
  EXPECT_EQ(engine().state().status, TimerStatus::idle) << "the swipe clicked the button under it";
}

// Only the tasks page is on screen at start: the timer and history pages cost nothing until the
// first frame has been drawn, and are built right after it.
TEST_F(ShellTest, PagesOutOfViewAreBuiltAfterTheFirstFrame) {
  // The shell is built here rather than through showShell, so its pages can be inspected before it
  // is ever shown.
  shell = std::make_unique<MainShell>(*registry, *theme, ShellServices{&tray, &notifications});
  auto* timerPage = qobject_cast<DeferredPage*>(shell->pager()->page(1));
  auto* historyPage = qobject_cast<DeferredPage*>(shell->pager()->page(2));
  ASSERT_NE(timerPage, nullptr);
  ASSERT_NE(historyPage, nullptr);
  EXPECT_FALSE(timerPage->isBuilt());
  // No TimerScreen exists anywhere under the shell until its deferred page is built.
  EXPECT_EQ(shell->findChild<TimerScreen*>(), nullptr);
  shell->resize(360, 700);
  shell->show();
  ASSERT_TRUE(waitUntil([&] { return shell->hasFirstFrame(); }));
  // Both deferred pages must be built once the first frame is reported, with no tab switch needed.
  ASSERT_TRUE(waitUntil([&] { return timerPage->isBuilt() && historyPage->isBuilt(); }));
  EXPECT_NE(shell->findChild<TimerScreen*>(), nullptr);
}

// Keys that switch tabs take the focus along into the page shown, so Tab and Enter go on there.
TEST_F(ShellTest, SwitchingTabsByKeyMovesTheFocusIntoThePageShown) {
  MainShell& s = showShell();
  s.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&s));
  // Ctrl+1 plus the tab number picks the tab, so the list visits 1, 0, 2 and ends on 1. Each step
  // waits for the pager to reach the tab and stop animating before the focus is checked.
  for (const int tab : {1, 0, 2, 1}) {
    SCOPED_TRACE(tab);
    QTest::keyClick(&s, Qt::Key(Qt::Key_1 + tab), Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return s.pager()->position() == double(tab) && !s.pager()->isAnimating(); }));
    QWidget* page = s.pager()->page(tab);
    QWidget* focused = QApplication::focusWidget();
    ASSERT_TRUE(focused);
    // The focus only has to be somewhere inside the page shown. The class name is printed to tell
    // which widget took it.
    EXPECT_TRUE(page->isAncestorOf(focused)) << focused->metaObject()->className();
  }
  // The loop ends on the timer tab, where the focus is expected on the main button.
  EXPECT_EQ(QApplication::focusWidget(), s.timerScreen()->controls()->mainButton());
}

TEST_F(ShellTest, CloseHidesToTheTrayOrMinimisesWithoutOne) {
  MainShell& s = showShell();
  ASSERT_TRUE(s.isVisible());
  // close() returns false in both modes, because the close is refused. What differs is whether the
  // window hides or minimises.
  EXPECT_FALSE(s.close());
  EXPECT_FALSE(s.isVisible()) << "with a tray, closing hides the window";

  tray.clickLeft();
  EXPECT_TRUE(s.isVisible()) << "a left click on the tray brings it back";

  // With the fake tray marked unavailable, the shell must treat the tray as missing.
  tray.available = false;
  EXPECT_FALSE(s.close());
  EXPECT_TRUE(s.isVisible()) << "without a tray the window must stay reachable";
  EXPECT_TRUE(s.isMinimized());
}

TEST_F(ShellTest, TrayClicksRaiseTheWindowAndShowTheRunningTimer) {
  MainShell& s = showShell();
  s.hide();
  tray.clickLeft();
  EXPECT_TRUE(s.isVisible());
  drainEvents();
  // With the timer idle, a tray click only shows the window.
  EXPECT_EQ(s.pager()->currentIndex(), 0) << "idle: the tab stays where it was";

  // Once a phase runs, the same click also brings the timer tab, index 1, to the front.
  startPhase();
  s.hide();
  tray.clickLeft();
  EXPECT_TRUE(s.isVisible());
  QM_WAIT_EQ(s.pager()->currentIndex(), 1);

  // A paused phase counts too: after moving away to the history tab, the next click returns to the
  // timer tab.
  await(engine().pause());
  s.pager()->setPosition(2);
  tray.clickLeft();
  QM_WAIT_EQ(s.pager()->currentIndex(), 1);

  // Only a right click pops the tray menu; none of the left clicks above opened it.
  EXPECT_EQ(tray.menuPopups, 0);
  tray.clickRight();
  EXPECT_EQ(tray.menuPopups, 1);

  QSignalSpy quit(&s, &MainShell::quitRequested);
  // Choosing Quit from the tray is seen as exactly one quitRequested emission.
  tray.chooseQuit();
  EXPECT_EQ(quit.count(), 1);
}

TEST_F(ShellTest, LanguageChangesTitleTrayAndNotifications) {
  MainShell& s = showShell();
  // Before any patch, the tray menu and bar labels are in Chinese.
  EXPECT_EQ(tray.menu, (QStringList{"显示", "退出"})) << "the settings' default language is Chinese";
  EXPECT_EQ(s.bottomBar()->item(0)->text(), "土豆");
  // One settings change retitles the window and tray, rebuilds the tray menu and passes the locale
  // on to the notifications service. It also relabels the bar items' text, accessible name and
  // tooltip, and the tooltip carries the tab's shortcut.
  patchSettings([](AppSettings a) {
    a.locale = "en";
    return a;
  });
  EXPECT_EQ(s.windowTitle(), "Quillmere");
  EXPECT_EQ(tray.toolTip, "Quillmere");
  EXPECT_EQ(tray.menu, (QStringList{"Show", "Quit"}));
  EXPECT_EQ(notifications.locale, "en");
  EXPECT_EQ(s.bottomBar()->item(0)->text(), "Todo");
  EXPECT_EQ(s.bottomBar()->item(1)->accessibleName(), "Tomato");
  EXPECT_EQ(s.bottomBar()->item(2)->toolTip(), "Warehouse (Ctrl+3)");
}

// Stands in for the attribution sheet: stays open until the test closes it.
struct FakeSheet {
  // Counts the openings; tests wait on it to know a new sheet is up.
  int opened = 0;
  // Session id passed to the latest opening.
  QString sessionId;
  // Completion for the sheet now open; it stays empty until the first opening.
  std::optional<Completion<AttributionStep>> open;

  // The returned opener captures this, so it must not outlive the FakeSheet. Each test keeps both
  // inside one loop iteration and resets the shell at the end of it.
  AttributionSheetOpener opener() {
    return [this](QWidget*, QString id, std::shared_ptr<AttributionDraftBox>) -> QCoro::Task<AttributionStep> {
      ++opened;
      sessionId = id;
      // Each opening replaces the completion, so close() answers the latest sheet. The coroutine
      // awaits its own local copy, a separate object from the one the next emplace replaces.
      open.emplace();
      Completion<AttributionStep> done = *open;
      co_return co_await done;
    };
  }
  // Fails the test if no sheet has been opened yet. Otherwise it answers the open sheet with the
  // given kind and parent id, Closed by default.
  void close(AttributionStep::Kind kind = AttributionStep::Kind::Closed, QString parentId = {}) {
    ASSERT_TRUE(open.has_value()) << "the sheet is not open";
    AttributionStep step;
    step.kind = kind;
    step.parentId = parentId;
    open->fulfil(step);
  }
};

TEST_F(ShellTest, AFinishedWorkPhaseOpensTheSheetOnTheTimerTabWithTheLockOnlyInForeground) {
  struct Case {
    const char* mode;
    bool force;
    bool locked;
  };
  // The lock comes only when the foreground mode and forceFocusOnPhaseEnd are both on. The system
  // mode stays unlocked even with force on.
  const Case cases[] = {{"foreground", true, true}, {"foreground", false, false}, {"system", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // Settings are patched before showShell, so each case's shell starts with them.
    patchSettings([&](AppSettings a) {
      a.workDuration = 1;
      a.pomodoroNotifyMode = c.mode;
      a.forceFocusOnPhaseEnd = c.force;
      return a;
    });
    MainShell& s = showShell();
    FakeSheet sheet;
    s.setAttributionSheetOpener(sheet.opener());
    int edits = 0;
    s.setTaskEditorHook([&edits](std::optional<Task>, std::optional<QString> parentId) -> QCoro::Task<> {
      EXPECT_EQ(parentId, QString("parent"));
      ++edits;
      co_return;
    });
    startPhase();
    const QString session = *engine().state().activeSessionId;
    finishRunningPhase();

    // Finishing the work phase opens the sheet for that same session and switches to the timer
    // tab.
    QM_WAIT_EQ(sheet.opened, 1);
    EXPECT_EQ(sheet.sessionId, session);
    QM_WAIT_EQ(s.pager()->currentIndex(), 1);
    EXPECT_EQ(s.isFocusLocked(), c.locked);
    // The lock is visible both through isFocusLocked and as the stay-on-top window flag.
    EXPECT_EQ(s.windowFlags().testFlag(Qt::WindowStaysOnTopHint), c.locked);

    // A detour to the editor reopens the sheet; the lock holds meanwhile.
    sheet.close(AttributionStep::Kind::OpenAddSub, "parent");
    QM_WAIT_EQ(sheet.opened, 2);
    // The hook checks that it received parentId "parent" and runs once before the second opening.
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(s.isFocusLocked(), c.locked);

    sheet.close();
    // Only the final Closed answer releases the lock and drops the on-top flag, and the window is
    // left visible.
    QM_WAIT_TRUE(!s.isFocusLocked());
    EXPECT_FALSE(s.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(s.isVisible());
    // Back to an idle work phase for the next case.
    await(engine().abandonPending(session));
    await(engine().abandon());
    // Dropping the shell lets the next case's settings be read by a new one.
    shell.reset();
  }
}

TEST_F(ShellTest, WhileLockedLosingTheFocusBringsTheWindowBack) {
  MainShell& s = showShell();
  // reRaised counts how often the lock pulls the window back.
  QSignalSpy back(&s.focusLock(), &FocusLock::reRaised);
  s.focusLock().engage();
  // The event is sent as if the window had lost activation.
  QEvent deactivate(QEvent::WindowDeactivate);
  QApplication::sendEvent(&s, &deactivate);
  QM_WAIT_EQ(back.count(), 1);
  s.focusLock().release();
  QApplication::sendEvent(&s, &deactivate);
  // After release the same event must not pull the window back; the drain gives a late reaction
  // time to show up.
  drainEvents();
  EXPECT_EQ(back.count(), 1) << "released: the window may lose the focus";
}

TEST_F(ShellTest, TheBreakEndDialogAppearsOnlyInTheEffectiveForegroundMode) {
  struct Case {
    const char* name;
    QString pomodoroMode;
    bool split;
    std::optional<QString> breakMode;
    bool dialog;
  };
  // The effective mode is the break mode when split is on and a break mode is stored. Otherwise
  // the pomodoro mode decides, as the last case shows, where split with no break mode falls back
  // to foreground.
  const Case cases[] = {
      {"foreground", "foreground", false, std::nullopt, true},
      {"system", "system", false, std::nullopt, false},
      {"split, break in system", "foreground", true, QString("system"), false},
      {"split, break in foreground", "system", true, QString("foreground"), true},
      {"split without a break mode", "foreground", true, std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    patchSettings([&](AppSettings a) {
      a.workDuration = 1;
      a.breakDuration = 1;
      a.pomodoroNotifyMode = c.pomodoroMode;
      return a;
    });
    // Modes no screen changes: stored directly, then read back.
    await(registry->settingsRepoProvider().setString("splitNotifyMode", c.split ? "true" : "false"));
    await(registry->settingsRepoProvider().setString("breakNotifyMode", c.breakMode.value_or("")));
    await(registry->settingsProvider().build());
    MainShell& s = showShell();
    FakeSheet sheet;
    s.setAttributionSheetOpener(sheet.opener());
    // Work, then its attribution dropped: an idle rest.
    startPhase();
    finishRunningPhase();
    QM_WAIT_EQ(sheet.opened, 1);
    sheet.close();
    // Dropping the pending attribution leaves the engine idle in the rest phase, so the next start
    // runs the break.
    await(engine().abandonPending(*engine().state().pendingAttributionSessionId));
    ASSERT_EQ(engine().state().phase, TimerPhase::rest);
    QM_WAIT_TRUE(!s.isFocusLocked());
    // Moving to the task tab first makes it visible that the end of the break brings the timer tab
    // back.
    s.pager()->setPosition(0);
    startPhase();
    finishRunningPhase();
    QM_WAIT_EQ(s.pager()->currentIndex(), 1);
    if (c.dialog) {
      QM_WAIT_TRUE(openDialog("breakEndDialog") != nullptr);
      auto* start = openDialog("breakEndDialog")->findChild<QPushButton*>("breakEndStartNext");
      ASSERT_NE(start, nullptr);
      EXPECT_TRUE(s.isFocusLocked()) << "forceFocusOnPhaseEnd is on by default";
      // The dialog's Start next button begins the next phase and ends the lock.
      start->click();
      QM_WAIT_EQ(engine().state().status, TimerStatus::running);
      QM_WAIT_TRUE(!s.isFocusLocked());
      await(engine().abandon());
    } else {
      // With no dialog expected, the longer drain gives a late dialog time to appear before its
      // absence is checked.
      drainEvents(20);
      EXPECT_EQ(openDialog("breakEndDialog"), nullptr);
      EXPECT_FALSE(s.isFocusLocked());
    }
    shell.reset();
  }
}

TEST_F(ShellTest, FocusEventsWithinASecondGiveOneSyncOnlyWhenSignedIn) {
  MainShell& s = showShell();
  // Three activation changes in a row should give one sync, and none while signed out. The delay
  // is cut to 200 ms to keep the test short.
  s.setFocusSyncDelay(200);
  ASSERT_NE(sync, nullptr);
  auto focusThrice = [&] {
    for (int i = 0; i < 3; ++i) {
      QEvent change(QEvent::ActivationChange);
      s.activateWindow();
      QApplication::setActiveWindow(&s);
      QApplication::sendEvent(&s, &change);
    }
  };
  const int before = sync->syncs;
  focusThrice();
  QTest::qWait(400);
  // While signed out, even 400 ms, twice the delay, brings no sync.
  EXPECT_EQ(sync->syncs, before) << "signed out: no sync";

  signIn("A");
  // The count is read after signIn, because signing in may sync by itself.
  const int signedIn = sync->syncs;
  focusThrice();
  QTest::qWait(100);
  // At 100 ms, half the delay, nothing has synced yet. Then exactly one sync arrives, and 300 ms
  // more bring no second.
  EXPECT_EQ(sync->syncs, signedIn) << "not before the debounce has passed";
  QM_WAIT_EQ(sync->syncs, signedIn + 1);
  QTest::qWait(300);
  EXPECT_EQ(sync->syncs, signedIn + 1);
}

TEST_F(ShellTest, SigningInClaimsOrphansStartsRealtimeAndCachesTheUser) {
  // The task is written before the shell exists and before anyone signs in, so it has no owner.
  const QString orphan = await(registry->taskRepoProvider().create(QStringLiteral("written signed out"))).id;
  showShell();
  ASSERT_NE(sync, nullptr);
  // The cached user id starts empty.
  EXPECT_TRUE(waitUntil(
      [&] { return await(registry->settingsRepoProvider().getString("_auth_cached_user_id")) == QString(); }));

  signIn("A");
  // The fake sync service logs realtime starts and stops as strings. Signing in starts realtime
  // for user A and syncs at least once.
  EXPECT_EQ(sync->realtime, QStringList{"start A"});
  EXPECT_GE(sync->syncs, 1);
  EXPECT_TRUE(waitUntil([&] {
    const auto t = await(registry->taskRepoProvider().getById(orphan));
    return t && t->userId == QString("A");
  })) << "rows written while signed out belong to the user who signs in";
  EXPECT_TRUE(waitUntil(
      [&] { return await(registry->settingsRepoProvider().getString("_auth_cached_user_id")) == QString("A"); }));

  signOut();
  // Signing out stops realtime and clears the cached id.
  EXPECT_EQ(sync->realtime, (QStringList{"start A", "stop"}));
  EXPECT_TRUE(waitUntil(
      [&] { return await(registry->settingsRepoProvider().getString("_auth_cached_user_id")) == QString(); }));
}

TEST_F(ShellTest, APendingTabIsShownAndClearedAndAnUnknownOneIgnored) {
  MainShell& s = showShell();
  // A tab requested through the provider while the shell runs is scrolled to and then cleared.
  registry->pendingInitialTabProvider().set(2);
  QM_WAIT_EQ(s.pager()->position(), 2.0);
  QM_WAIT_TRUE(!registry->pendingInitialTabProvider().get().has_value());

  // Index 3 is past the three pages, so the shell neither moves nor clears it.
  registry->pendingInitialTabProvider().set(3);
  drainEvents(10);
  EXPECT_EQ(s.pager()->currentIndex(), 2);
  EXPECT_EQ(registry->pendingInitialTabProvider().get(), 3) << "an unknown tab is left as it is";
}

TEST_F(ShellTest, ATabAskedForBeforeTheShellExistedIsShownAtOnce) {
  registry->pendingInitialTabProvider().set(2);
  MainShell& s = showShell();
  // Requested before showShell, the tab is already current when showShell returns, with no wait.
  EXPECT_EQ(s.pager()->currentIndex(), 2);
  QM_WAIT_TRUE(!registry->pendingInitialTabProvider().get().has_value());
}

TEST_F(ShellTest, TheShellWiresRemindersAfterItsFirstFrame) {
  showShell();
  // After showShell, the notifications service holds a missed-reminder source, a reminded sink and
  // a window-visibility callback, and catch-up has run once.
  EXPECT_TRUE(bool(notifications.missedSource));
  EXPECT_TRUE(bool(notifications.remindedSink));
  EXPECT_TRUE(bool(notifications.inApp.windowVisible));
  EXPECT_EQ(notifications.catchUpCalls, 1);
  EXPECT_TRUE(notifications.inApp.windowVisible());
  shell->hide();
  // The callback reads the shell's visibility live, not a value taken earlier.
  EXPECT_FALSE(notifications.inApp.windowVisible()) << "a hidden window shows no snack bar";
  // With default settings, deadline reminders use the system mode.
  EXPECT_EQ(notifications.deadlineNotifyMode, "system");
}

// Rings show only after keyboard use: tabs switched by the mouse move the focus along without one;
// the same switch by key shows it.
TEST_F(ShellTest, FocusRingsShowOnlyAfterKeyboardUse) {
  MainShell& s = showShell();
  s.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&s));
  auto* bar = s.findChild<BottomBar*>();
  // The ring is read from the widget's focusRing property; a null widget counts as having none.
  auto ring = [](QWidget* w) { return w && w->property("focusRing").toBool(); };
  for (const int tab : {1, 0, 1}) {
    SCOPED_TRACE(tab);
    // Mouse clicks on bar items switch tabs and move the focus, but leave no ring on the focused
    // widget.
    QTest::mouseClick(bar->item(tab), Qt::LeftButton, {}, bar->item(tab)->rect().center());
    ASSERT_TRUE(waitUntil([&] { return s.pager()->position() == double(tab) && !s.pager()->isAnimating(); }));
    drainEvents();
    QWidget* focused = QApplication::focusWidget();
    ASSERT_TRUE(focused);
    EXPECT_FALSE(ring(focused)) << focused->metaObject()->className();
  }
  QPushButton* main = s.timerScreen()->controls()->mainButton();
  // Keys go to the window handle so they arrive the way the window system delivers them. Ctrl+1
  // then Ctrl+2 ends on the timer tab with the main button focused.
  QTest::keyClick(s.windowHandle(), Qt::Key_1, Qt::ControlModifier);
  QTest::keyClick(s.windowHandle(), Qt::Key_2, Qt::ControlModifier);
  ASSERT_TRUE(waitUntil([&] { return main->hasFocus() && !s.pager()->isAnimating(); }));
  EXPECT_TRUE(ring(main)) << "after the keyboard moved it";
}

// A notice floats above the tabs: a click on a tab while it shows, or on its spot once it has gone,
// reaches the tab, and the notice never covers one.
TEST_F(ShellTest, SnackBarsFloatAboveTheTabs) {
  MainShell& s = showShell();
  auto* snacks = s.findChild<SnackBarHost*>(QStringLiteral("snackBars"));
  auto* bar = s.findChild<BottomBar*>();
  ASSERT_TRUE(snacks && bar);
  // The Undo action does nothing; only placement and click-through are under test.
  snacks->show(QStringLiteral("Potato deleted"), SnackAction{QStringLiteral("Undo"), [] {}});
  QM_WAIT_TRUE(snacks->isVisible());
  // The host sits wholly above the bar and is less than a quarter of the window high, so it covers
  // only the notice.
  EXPECT_LE(snacks->geometry().bottom(), bar->geometry().top());
  EXPECT_LT(snacks->height(), s.height() / 4) << "the host covers the notice only";
  for (const int tab : {2, 1}) {
    QWidget* item = bar->item(tab);
    // Clicks on tab items while the notice shows must still reach the tabs.
    QTest::mouseClick(item, Qt::LeftButton, {}, item->rect().center());
    QM_WAIT_EQ(s.pager()->currentIndex(), tab);
  }
  const QRect spot = snacks->geometry();
  snacks->dismiss();
  QM_WAIT_TRUE(!snacks->isVisible());
  // Once dismissed, the notice's old spot no longer belongs to the host and lies outside the bar.
  EXPECT_EQ(s.childAt(spot.center()) == snacks, false);
  EXPECT_FALSE(bar->geometry().contains(spot.center())) << "its spot is not a tab";
}

// Space reaches the window as a user's key does (through the window system, shortcuts included), so a
// focused button and the tab's Space shortcut would both see it: exactly one of them may act.
TEST_F(ShellTest, OneSpaceOnTheTimerTabIsOneAction) {
  MainShell& s = showShell();
  s.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&s));
  QWindow* window = s.windowHandle();
  // On the task tab, Space must leave the timer idle.
  QTest::keyClick(window, Qt::Key_Space);
  drainEvents();
  EXPECT_EQ(engine().state().status, TimerStatus::idle) << "Space does nothing on the task tab";

  QTest::keyClick(window, Qt::Key_2, Qt::ControlModifier);
  QM_WAIT_EQ(s.pager()->currentIndex(), 1);
  QPushButton* main = s.timerScreen()->controls()->mainButton();
  ASSERT_TRUE(waitUntil([&] { return main->hasFocus(); })) << "Ctrl+2 takes the focus to the main button";

  struct Case {
    const char* focus;  // where the focus is when Space is pressed
    TimerStatus before, after;
  };
  // Each case starts where the one before ended (idle → running → paused → running → paused →
  // running), which the ASSERT at the top of the loop checks. "nothing" clears the focus so only
  // the tab's shortcut can act.
  const Case cases[] = {
      {"main button", TimerStatus::idle, TimerStatus::running},
      {"main button", TimerStatus::running, TimerStatus::paused},
      {"main button", TimerStatus::paused, TimerStatus::running},
      {"nothing", TimerStatus::running, TimerStatus::paused},
      {"nothing", TimerStatus::paused, TimerStatus::running},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.focus) + " from " + std::to_string(int(c.before)));
    ASSERT_EQ(engine().state().status, c.before);
    if (std::string(c.focus) == "nothing") {
      if (QWidget* f = QApplication::focusWidget()) f->clearFocus();
    } else {
      main->setFocus(Qt::TabFocusReason);
    }
    QTest::keyClick(window, Qt::Key_Space);
    QM_WAIT_EQ(engine().state().status, c.after);
    drainEvents(20);
    // After the expected change, a further drain checks that no second action followed, as it
    // would if both the focused button and the shortcut fired.
    EXPECT_EQ(engine().state().status, c.after) << "a second action followed the first";
  }

  // With the focus on Cancel, Space presses Cancel alone: it asks first and pauses nothing.
  QWidget* cancel = s.timerScreen()->controls()->cancelButton();
  cancel->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(waitUntil([&] { return cancel->hasFocus(); }));
  QTest::keyClick(window, Qt::Key_Space);
  // The confirm dialog is found among the top-level widgets by its object name.
  ASSERT_TRUE(waitUntil([&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == QStringLiteral("confirmDialog") && w->isVisible()) return true;
    return false;
  }));
  // The last case left the timer running, and the open question keeps it so.
  EXPECT_EQ(engine().state().status, TimerStatus::running) << "nothing paused or cancelled before the answer";
}

}  // namespace
}  // namespace qm
