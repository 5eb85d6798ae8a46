// The window's two arrangements: narrow (three tabs) and wide (the timer beside the list), and the
// switch between them while resizing.

#include "app/bottom_bar.h"
#include "app/main_shell.h"
#include "app/pager.h"
#include "app/quillmere_app.h"
#include "app/window_geometry_keeper.h"
#include "core/services/window_geometry.h"
#include "core/widgets/bottom_sheet.h"
#include "data/repositories/task_repository.h"
#include "features/tasks/tag_autocomplete_field.h"
#include "features/tasks/task_list_screen.h"
#include "features/tasks/task_list_view.h"
#include "features/timer/screen/timer_controls.h"
#include "features/timer/screen/timer_screen.h"
#include "features/timer/timer_engine.h"
#include "shell_fixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <algorithm>

namespace qm {
namespace {

using test::await;
using test::drainEvents;
using test::waitUntil;

TEST(ShellArrangement, TheTimerStandsBesideTheListFromAbout900Pixels) {
  struct Case {
    int width;
    bool wide;
    int pane;
  };
  const Case cases[] = {{360, false, 0}, {700, false, 0}, {899, false, 0}, {900, true, 360},
                        {1000, true, 400}, {1200, true, 480}, {2560, true, 480}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    const ShellArrangement a = shellArrangementFor(c.width);
    EXPECT_EQ(a.wide, c.wide);
    EXPECT_EQ(a.paneWidth, c.pane);
  }
}

class ShellLayoutTest : public test::ShellFixture {
 protected:
  MainShell& showActive() {
    MainShell& s = showShell();
    s.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&s));
    return s;
  }
  void resizeTo(int width) {
    shell->resize(width, 700);
    drainEvents();
  }
  bool focusIn(QWidget* w) {
    QWidget* f = QApplication::focusWidget();
    return f && (f == w || w->isAncestorOf(f));
  }
  void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : shell.get(), Qt::Key(k), mods);
    drainEvents();
  }
};

TEST_F(ShellLayoutTest, AWideWindowPutsTheTimerBesideTheListAndTheKeysFollowIt) {
  MainShell& s = showActive();
  TimerScreen* timer = s.timerScreen();
  QWidget* timerPage = s.pager()->page(1);
  resizeTo(1200);
  ASSERT_TRUE(s.isWide());

  // The timer pane stands at the right edge, the full height; the list and the bar share the rest.
  EXPECT_TRUE(timer->isVisible());
  EXPECT_EQ(timerPage->geometry(), QRect(1200 - 480, 0, 480, 700));
  EXPECT_EQ(s.pager()->page(0)->geometry(), QRect(0, 0, 1200 - 481, 700 - s.bottomBar()->height()));
  EXPECT_EQ(s.bottomBar()->width(), 1200 - 481);
  EXPECT_FALSE(s.bottomBar()->item(1)->isVisible()) << "the bar offers tasks and history only";
  EXPECT_TRUE(s.bottomBar()->item(0)->isChecked());
  EXPECT_EQ(s.pager()->currentIndex(), 0);

  // Ctrl+2 takes the focus into the timer pane; Space there starts and pauses.
  key(Qt::Key_2, Qt::ControlModifier);
  QM_WAIT_TRUE(focusIn(timer));
  EXPECT_EQ(s.pager()->currentIndex(), 0) << "the list stays where it was";
  key(Qt::Key_Space);
  QM_WAIT_EQ(engine().state().status, TimerStatus::running);

  // Ctrl+1: the list has the keys; Space belongs to it and leaves the timer alone.
  key(Qt::Key_1, Qt::ControlModifier);
  QM_WAIT_TRUE(focusIn(s.pager()->page(0)));
  key(Qt::Key_Space);
  EXPECT_EQ(engine().state().status, TimerStatus::running);

  // Ctrl+3 shows the history beside the timer; the bar follows.
  key(Qt::Key_3, Qt::ControlModifier);
  QM_WAIT_EQ(s.pager()->position(), 2.0);
  EXPECT_TRUE(timer->isVisible());
  EXPECT_FALSE(s.pager()->page(0)->isVisible());
  EXPECT_TRUE(s.bottomBar()->item(2)->isChecked());
  EXPECT_FALSE(s.bottomBar()->item(0)->isChecked());

  key(Qt::Key_2, Qt::ControlModifier);
  QM_WAIT_TRUE(focusIn(timer));
  key(Qt::Key_Space);
  QM_WAIT_EQ(engine().state().status, TimerStatus::paused);

  // A tray click while a phase is paused brings the timer's keys back too.
  key(Qt::Key_1, Qt::ControlModifier);
  QM_WAIT_TRUE(!focusIn(timer));
  tray.clickLeft();
  QM_WAIT_TRUE(focusIn(timer));
}

// Tab walks every visible control of the first screen once, in a cycle, and Shift+Tab walks it back;
// in the wide window the timer's controls are part of it.
TEST_F(ShellLayoutTest, TabWalksTheVisibleControlsInOneCycleBothWays) {
  MainShell& s = showActive();
  auto* list = s.pager()->page(0)->findChild<TaskListScreen*>();
  ASSERT_NE(list, nullptr);
  // The stops after the start, until the focus comes back to it (none when it never does).
  const auto walk = [&](QWidget* start, Qt::KeyboardModifiers mods) {
    QList<QWidget*> stops;
    for (int i = 0; i < 60; ++i) {
      key(Qt::Key_Tab, mods);
      QWidget* f = QApplication::focusWidget();
      if (f == start) return stops;
      stops << f;
    }
    return QList<QWidget*>{};
  };
  const auto names = [](const QList<QWidget*>& stops) {
    QStringList out;
    for (QWidget* w : stops) {
      out << (!w ? QStringLiteral("(none)")
                 : w->objectName().isEmpty() ? QString::fromUtf8(w->metaObject()->className()) : w->objectName());
    }
    return out.join(QStringLiteral(" > ")).toStdString();
  };
  for (const int width : {360, 1200}) {
    SCOPED_TRACE(width);
    resizeTo(width);
    QWidget* start = list->addField();
    start->setFocus();
    drainEvents();
    ASSERT_EQ(QApplication::focusWidget(), start);
    const QList<QWidget*> forward = walk(start, Qt::NoModifier);
    ASSERT_GE(forward.size(), 2) << "Tab never came back to the add field";
    for (QWidget* w : forward) {
      ASSERT_NE(w, nullptr) << names(forward);
      EXPECT_TRUE(w->isVisible()) << names({w});
      EXPECT_EQ(std::count(forward.begin(), forward.end(), w), 1) << names(forward);
    }
    const bool reachesTimer = std::any_of(forward.begin(), forward.end(),
                                          [&](QWidget* w) { return s.timerScreen()->isAncestorOf(w); });
    EXPECT_EQ(reachesTimer, width >= 900) << names(forward);
    QList<QWidget*> backward = walk(start, Qt::ShiftModifier);
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(names(backward), names(forward));
  }
}

TEST_F(ShellLayoutTest, ResizingAcrossTheThresholdKeepsPagesFocusScrollAndAnOpenSheet) {
  for (int i = 0; i < 40; ++i) await(registry->taskRepoProvider().create(QStringLiteral("Task %1").arg(i)));
  MainShell& s = showActive();
  auto* list = s.findChild<TaskListScreen*>();
  ASSERT_TRUE(list);
  QM_WAIT_TRUE(list->view()->verticalScrollBar()->maximum() > 200);
  TimerScreen* timer = s.timerScreen();
  QList<QWidget*> pages;
  for (int i = 0; i < 3; ++i) pages << s.pager()->page(i);

  list->view()->verticalScrollBar()->setValue(150);
  // Focus in the timer tab of a narrow window, then wider: the focus stays on the same button.
  key(Qt::Key_2, Qt::ControlModifier);
  QWidget* button = timer->controls()->mainButton();
  QM_WAIT_EQ(QApplication::focusWidget(), button);
  for (const int width : {950, 1200, 700, 1300, 360}) {
    SCOPED_TRACE(width);
    resizeTo(width);
    EXPECT_EQ(QApplication::focusWidget(), button);
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(s.timerScreen(), timer) << "the timer was rebuilt";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s.pager()->page(i), pages[i]);
    EXPECT_EQ(list->view()->verticalScrollBar()->value(), 150);
  }
  EXPECT_EQ(s.pager()->currentIndex(), 1) << "narrow again with the focus in the timer: the timer tab";

  // The list in a narrow window, an editor sheet open over it with text typed: a wider window keeps
  // the sheet, its text and its focus, and so does a narrower one.
  key(Qt::Key_1, Qt::ControlModifier);
  QM_WAIT_EQ(s.pager()->position(), 0.0);
  s.openTaskEditor(std::nullopt, std::nullopt);
  BottomSheet* sheet = nullptr;
  QM_WAIT_TRUE((sheet = s.findChild<BottomSheet*>()) && sheet->isVisible());
  ASSERT_TRUE(sheet);
  auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_TRUE(field) << "the editor's title field has the focus";
  QTest::keyClicks(field, QStringLiteral("Plan trip"));
  for (const int width : {1200, 360}) {
    SCOPED_TRACE(width);
    resizeTo(width);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_EQ(field->text(), QStringLiteral("Plan trip"));
    EXPECT_EQ(list->view()->verticalScrollBar()->value(), 150);
  }
}

TEST_F(ShellLayoutTest, PhaseEndsShowTheSheetAndTheDialogOverTheWideWindow) {
  patchSettings([](AppSettings a) {
    a.workDuration = 1;
    a.breakDuration = 1;
    return a;
  });
  MainShell& s = showActive();
  resizeTo(1200);
  startPhase();
  finishRunningPhase();
  const auto sheetOpen = [&] {
    const auto sheets = s.findChildren<BottomSheet*>();
    return std::any_of(sheets.begin(), sheets.end(), [](BottomSheet* b) { return b->isVisible(); });
  };
  QM_WAIT_TRUE(sheetOpen());
  EXPECT_EQ(s.pager()->currentIndex(), 0) << "the list stays beside the timer";
  EXPECT_TRUE(s.timerScreen()->isVisible());

  // The tomato dropped: an idle rest, then its end brings the break-end dialog.
  await(engine().abandonPending(*engine().state().pendingAttributionSessionId));
  shell.reset();
  drainEvents();
  showActive();
  resizeTo(1200);
  ASSERT_EQ(engine().state().phase, TimerPhase::rest);
  startPhase();
  finishRunningPhase();
  QM_WAIT_TRUE(openDialog("breakEndDialog") != nullptr);
  auto* next = openDialog("breakEndDialog")->findChild<QPushButton*>("breakEndStartNext");
  ASSERT_NE(next, nullptr);
  next->click();
  QM_WAIT_EQ(engine().state().status, TimerStatus::running);
  EXPECT_TRUE(shell->isWide());
}

class WindowPlacementTest : public test::ShellFixture {
 protected:
  std::unique_ptr<QuillmereApp> start() {
    auto app = std::make_unique<QuillmereApp>(*registry, ShellServices{&tray, &notifications}, theme.get());
    app->showWindow();
    EXPECT_TRUE(waitUntil([&] { return app->shell()->hasFirstFrame(); }));
    return app;
  }
};

TEST_F(WindowPlacementTest, TheWindowReopensWhereItWasAndAnOffScreenOneComesBack) {
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  {
    auto app = start();
    EXPECT_EQ(app->shell()->width(), 360);
    EXPECT_TRUE(available.contains(app->shell()->frameGeometry())) << "the first start fits the screen";
    app->shell()->setGeometry(QRect(30, 50, 500, 520));
    drainEvents();
  }  // quitting saves
  {
    auto app = start();
    EXPECT_EQ(app->shell()->geometry(), QRect(30, 50, 500, 520));
    app->shell()->showMaximized();
    QM_WAIT_TRUE(app->shell()->isMaximized());
  }
  {
    auto app = start();
    QM_WAIT_TRUE(app->shell()->isMaximized());
    EXPECT_EQ(app->shell()->normalGeometry(), QRect(30, 50, 500, 520));
    app->shell()->showNormal();
    QM_WAIT_TRUE(!app->shell()->isMaximized());
  }
  // Where a screen since unplugged held it: back on this one, whole, at its size.
  const QString setup = screenSetupKey(WindowGeometryKeeper::currentScreens());
  ASSERT_TRUE(writeWindowStore(dir.path(), rememberPlacement({}, setup, {QRect(5000, 4000, 400, 480), false})));
  {
    auto app = start();
    EXPECT_EQ(app->shell()->size(), QSize(400, 480));
    EXPECT_TRUE(available.contains(app->shell()->frameGeometry())) << app->shell()->x() << "," << app->shell()->y();
  }
}

}  // namespace
}  // namespace qm
