#include "base/async.h"
#include "core/widgets/bottom_sheet.h"
#include "data/repositories/pomodoro_repository.h"
#include "data/repositories/session_attribution_repository.h"
#include "features/history/history_detail_sheet.h"
#include "features/history/history_screen.h"
#include "features/history/history_widgets.h"
#include "features/history/line_chart_view.h"
#include "task_app_fixture.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QWheelEvent>

namespace qm::history {
namespace {

using test::await;
using test::waitUntil;

class HistoryScreenTest : public test::TaskAppFixture {
 protected:
  HistoryScreenTest() {
    clock.set(QDateTime(QDate(2025, 6, 18), QTime(10, 0)));  // a Wednesday
  }

  HistoryScreen& showScreen() {
    screen = new HistoryScreen(*registry, theme, &window);
    screen->resize(window.size());
    window.show();
    EXPECT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    return *screen;
  }

  // A finished work phase started at `start`, attributed to `taskIds` as the timer does.
  QString tomato(const QDateTime& start, QList<QString> taskIds = {}) {
    const QDateTime before = clock.now();
    clock.set(start);
    PomodoroRepository& sessions = registry->pomodoroRepoProvider();
    const QString id = await(sessions.startSession(25, std::nullopt, QStringLiteral("work")));
    clock.set(start.addSecs(25 * 60));
    await(sessions.completeSession(id));
    if (!taskIds.isEmpty()) await(registry->sessionAttributionRepoProvider().attributeAndRecount(id, taskIds));
    clock.set(before);
    return id;
  }

  bool ranks(const QString& taskId, int tomatoes) {
    const auto& rows = screen->ranking();
    return std::any_of(rows.cbegin(), rows.cend(),
                       [&](const RankRow& r) { return r.taskId == taskId && r.tomatoes == tomatoes; });
  }

  QWidget* body() const { return screen->findChild<QStackedWidget*>("historyBody")->currentWidget(); }
  QScrollArea* page() const { return screen->findChild<QScrollArea*>("historyScroll"); }
  QScrollArea* modeStrip() const { return screen->findChild<QScrollArea*>("historyModeStrip"); }

  HistoryScreen* screen = nullptr;
};

// Turns the wheel over `w` at its centre; returns whether some widget took it. A wheel event the
// window system delivers goes on to the parents while it is ignored; a sent one does not, so that
// walk is done here.
bool wheel(QWidget* w, QPoint angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  const QPointF global = w->mapToGlobal(QRectF(w->rect()).center());
  for (QWidget* at = w; at; at = at->isWindow() ? nullptr : at->parentWidget()) {
    QWheelEvent e(at->mapFromGlobal(global), global, QPoint(), angle, Qt::NoButton, modifiers, Qt::NoScrollPhase,
                  false);
    QApplication::sendEvent(at, &e);
    if (e.isAccepted()) return true;
  }
  return false;
}

// The page is kept alive in the pager: it follows tomatoes attributed, tasks completed and users
// changed while it is shown, and catches up when it is shown again after changes made while hidden.
TEST_F(HistoryScreenTest, FollowsWritesUserChangesAndBecomingVisible) {
  const Task essay = create(QStringLiteral("Essay #writing"));
  HistoryScreen& s = showScreen();
  EXPECT_TRUE(s.ranking().isEmpty());

  tomato(QDateTime(QDate(2025, 6, 18), QTime(9, 0)), {essay.id});
  ASSERT_TRUE(waitUntil([&] { return ranks(essay.id, 1); })) << "an attribution while shown";

  await(tasks().complete(essay.id));
  ASSERT_TRUE(waitUntil([&] { return s.data().potatoes.size() == 1; })) << "a completion while shown";

  s.hide();
  tomato(QDateTime(QDate(2025, 6, 18), QTime(9, 30)), {essay.id});
  test::drainEvents();
  EXPECT_TRUE(ranks(essay.id, 1)) << "hidden: no load";
  s.show();
  ASSERT_TRUE(waitUntil([&] { return ranks(essay.id, 2); })) << "shown again";

  // Another user has none of these.
  registry->authServiceProvider().setSnapshot(AuthStateSnapshot{true, AuthUser{QStringLiteral("u2"), {}}});
  ASSERT_TRUE(waitUntil([&] { return s.data().tomatoes.isEmpty() && s.ranking().isEmpty(); })) << "user switch";
}

// Flicking through the modes loads each, but only the newest is ever shown.
TEST_F(HistoryScreenTest, FastModeChangesShowOnlyTheNewestPeriod) {
  tomato(QDateTime(QDate(2019, 3, 1), QTime(9, 0)));
  tomato(QDateTime(QDate(2025, 6, 17), QTime(9, 0)));
  HistoryScreen& s = showScreen();
  QList<std::pair<RangeMode, qsizetype>> shown;
  QObject::connect(&s, &HistoryScreen::refreshed, &s, [&] { shown.append({s.mode(), s.buckets().size()}); });
  s.setMode(RangeMode::Year);
  s.setMode(RangeMode::Month);
  s.setMode(RangeMode::Week);
  ASSERT_TRUE(waitUntil([&] { return !s.isLoading() && !shown.isEmpty(); }));
  test::drainEvents(20);
  for (const auto& [mode, buckets] : shown) {
    EXPECT_EQ(mode, RangeMode::Week);
    EXPECT_EQ(buckets, 4);
  }
  EXPECT_EQ(s.data().tomatoes.size(), 1) << "the four weeks, not everything since 2000";
}

// A load that lands after the mode changed belongs to the mode it was made for: a week load that
// finishes while Custom is chosen is the week's, shown at once when Week is chosen again.
TEST_F(HistoryScreenTest, ALoadIsComputedForTheModeItWasMadeFor) {
  tomato(QDateTime(QDate(2025, 6, 17), QTime(9, 0)));
  HistoryScreen& s = showScreen();
  s.setMode(RangeMode::Week);
  s.setMode(RangeMode::Custom);  // the week's load is still running
  ASSERT_TRUE(waitUntil([&] { return !s.isLoading(); }));
  EXPECT_EQ(body(), s.findChild<QWidget*>("customGrainPicker"));
  EXPECT_EQ(s.buckets().size(), 4) << "the week's buckets, not those of Custom without a range";

  s.setMode(RangeMode::Week);  // a new load starts; until it lands the last one shows
  EXPECT_EQ(body(), page()) << "the week's chart, not \"No records yet\"";
  EXPECT_EQ(s.buckets()[3].tomatoes, 1);
  EXPECT_FALSE(s.findChild<QLabel*>("historyNoRecords")->isVisible());
}

// Another mode opens at its top with its chart in view; a refresh of the same mode stays where the
// user scrolled. "No records yet" stands in the middle of the area under the tabs.
TEST_F(HistoryScreenTest, ANewModeOpensAtItsTop) {
  for (int i = 0; i < 10; ++i) {
    const Task t = create(QStringLiteral("Task %1 #t%1").arg(i));
    tomato(QDateTime(QDate(2025, 6, 18), QTime(8, i * 5)), {t.id});
  }
  window.resize(360, 520);
  HistoryScreen& s = showScreen();
  QScrollBar* bar = page()->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  for (RangeMode next : {RangeMode::Week, RangeMode::Month, RangeMode::Year, RangeMode::Day}) {
    SCOPED_TRACE(int(next));
    bar->setValue(bar->maximum());
    s.setMode(next);
    ASSERT_TRUE(waitUntil([&] { return !s.isLoading() && body() == page(); }));
    test::drainEvents();
    EXPECT_EQ(bar->value(), 0);
  }
  bar->setValue(bar->maximum());
  const int scrolled = bar->value();
  s.reload();
  ASSERT_TRUE(waitUntil([&] { return !s.isLoading(); }));
  EXPECT_EQ(bar->value(), scrolled) << "a refresh keeps the place";

  registry->authServiceProvider().setSnapshot(AuthStateSnapshot{true, AuthUser{QStringLiteral("u2"), {}}});
  s.setMode(RangeMode::Month);
  ASSERT_TRUE(waitUntil([&] { return !s.isLoading() && s.mode() == RangeMode::Month && s.data().tomatoes.isEmpty(); }));
  test::drainEvents();
  auto* none = s.findChild<QLabel*>("historyNoRecords");
  ASSERT_TRUE(none->isVisible());
  const QRect area = body()->rect();
  const QPoint centre = none->mapTo(body(), none->rect().center());
  EXPECT_NEAR(centre.y(), area.center().y(), 4);
  EXPECT_NEAR(centre.x(), area.center().x(), 4);
}

// At 360 px the six tabs do not fit: the strip scrolls with the wheel (either direction, with or
// without Shift) and by dragging, a drag clicks no tab, the chosen tab is kept in view, and the strip
// is no Tab stop of its own. At 1,200 px everything fits.
TEST_F(HistoryScreenTest, TheModeStripScrollsAndKeepsTheChosenTabInView) {
  setLanguage("en");
  HistoryScreen& s = showScreen();
  showWindow();
  QScrollArea* strip = modeStrip();
  QScrollBar* bar = strip->horizontalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  EXPECT_EQ(strip->focusPolicy(), Qt::NoFocus);
  EXPECT_TRUE(s.findChild<QPushButton*>("historyModeDay")->focusPolicy() & Qt::TabFocus) << "the tabs are";

  struct Case {
    const char* what;
    QPoint angle;
    Qt::KeyboardModifiers modifiers;
  };
  const Case cases[] = {
      {"wheel", {0, -120}, Qt::NoModifier},
      {"shift+wheel", {0, -120}, Qt::ShiftModifier},
      {"horizontal wheel", {-120, 0}, Qt::NoModifier},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bar->setValue(0);
    EXPECT_TRUE(wheel(strip->viewport(), c.angle, c.modifiers));
    EXPECT_GT(bar->value(), 0);
    wheel(strip->viewport(), -c.angle, c.modifiers);
    EXPECT_EQ(bar->value(), 0) << "and back";
  }

  // A drag that starts on a tab scrolls the strip and chooses nothing.
  QPushButton* week = s.findChild<QPushButton*>("historyModeWeek");
  const QPoint from = week->rect().center();
  const QPoint globalFrom = week->mapToGlobal(from);  // the pointer's path does not move with the strip
  QTest::mousePress(week, Qt::LeftButton, Qt::NoModifier, from);
  for (int dx = 10; dx <= 60; dx += 10) {
    QMouseEvent move(QEvent::MouseMove, from - QPoint(dx, 0), globalFrom - QPoint(dx, 0), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(week, &move);
  }
  QTest::mouseRelease(week, Qt::LeftButton, Qt::NoModifier, from - QPoint(60, 0));
  EXPECT_GT(bar->value(), 0) << "dragged";
  EXPECT_EQ(s.mode(), RangeMode::Day) << "a drag is no click";

  auto inView = [&](const char* name) {
    auto* tab = s.findChild<QPushButton*>(name);
    const QRect r(tab->mapTo(strip->viewport(), QPoint(0, 0)), tab->size());
    return strip->viewport()->rect().contains(r);
  };
  s.setMode(RangeMode::Custom);
  EXPECT_TRUE(inView("historyModeCustom"));
  s.setMode(RangeMode::Day);
  EXPECT_TRUE(inView("historyModeDay"));
  s.setMode(RangeMode::All);
  ASSERT_TRUE(waitUntil([&] { return !s.isLoading(); }));
  bar->setValue(0);
  window.resize(340, 700);
  screen->resize(window.size());
  test::drainEvents();
  EXPECT_TRUE(inView("historyModeAll")) << "after a resize";

  window.resize(1200, 760);
  screen->resize(window.size());
  test::drainEvents();
  EXPECT_EQ(bar->maximum(), 0) << "all six fit";
}

// Over the chart the vertical wheel scrolls the page; the horizontal wheel and Shift+wheel move the
// buckets and never the page.
TEST_F(HistoryScreenTest, ChartWheelSidewaysPageWheelDown) {
  tomato(QDateTime(QDate(2024, 2, 1), QTime(9, 0)));
  window.resize(360, 380);
  HistoryScreen& s = showScreen();
  showWindow();
  s.applyCustomRange(CustomRange{CustomGrain::Month, QDate(2023, 1, 1), QDate(2025, 6, 1)});
  ASSERT_TRUE(waitUntil([&] { return !s.isLoading() && s.buckets().size() == 30; }));
  test::drainEvents();
  LineChartView* chart = s.chart();
  QScrollBar* pageBar = page()->verticalScrollBar();
  ASSERT_GT(pageBar->maximum(), 0);
  ASSERT_GT(chart->maxScroll(), 0);
  struct Case {
    const char* what;
    QPoint angle;
    Qt::KeyboardModifiers modifiers;
    bool chartMoves;
    bool pageMoves;
  };
  const Case cases[] = {
      {"wheel", {0, -120}, Qt::NoModifier, false, true},
      {"horizontal wheel", {-120, 0}, Qt::NoModifier, true, false},
      {"shift+wheel", {0, -120}, Qt::ShiftModifier, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    chart->setScrollOffset(0);
    pageBar->setValue(0);
    wheel(chart, c.angle, c.modifiers);
    EXPECT_EQ(chart->scrollOffset() > 0, c.chartMoves);
    EXPECT_EQ(pageBar->value() > 0, c.pageMoves);
  }
  // At the right end a sideways turn still stays with the chart.
  chart->setScrollOffset(chart->maxScroll());
  pageBar->setValue(0);
  wheel(chart, {0, -120}, Qt::ShiftModifier);
  EXPECT_EQ(pageBar->value(), 0);
}

// The ranking: a badge for every place, in the medal colours for 1 to 3 and the hint colour below,
// filled when the potato is done and a ring when it is open; under the title the status, when it was
// added and, once done, completed.
TEST_F(HistoryScreenTest, RankingRowsFollowTheMedalsAndShowTheirTimes) {
  setLanguage("en");
  QList<Task> made;
  for (int i = 0; i < 5; ++i) {
    clock.set(QDateTime(QDate(2025, 6, 16), QTime(8, i)));
    made.append(create(QStringLiteral("Task %1").arg(i)));
  }
  clock.set(QDateTime(QDate(2025, 6, 18), QTime(10, 0)));
  // Task i gets 5 - i tomatoes, so it ranks at place i + 1; the first and the fourth are done.
  for (int i = 0; i < 5; ++i) {
    for (int k = 0; k < 5 - i; ++k) tomato(QDateTime(QDate(2025, 6, 18), QTime(4 + k, i * 5)), {made[i].id});
  }
  clock.set(QDateTime(QDate(2025, 6, 18), QTime(9, 30)));
  await(tasks().complete(made[0].id));
  await(tasks().complete(made[3].id));
  clock.set(QDateTime(QDate(2025, 6, 18), QTime(10, 0)));
  window.resize(1200, 760);
  HistoryScreen& s = showScreen();
  ASSERT_TRUE(waitUntil([&] { return s.ranking().size() == 5 && s.ranking()[0].isCompleted; }));
  test::drainEvents();
  auto* list = s.findChild<RankList*>("rankList");
  ASSERT_TRUE(list->isVisible());
  EXPECT_EQ(list->rowLayouts()[0].metaLines, QStringList{"✓ Done  ·  Added 6/16 08:00  ·  Completed 6/18 09:30"});
  EXPECT_EQ(list->rowLayouts()[1].metaLines, QStringList{"○ Open  ·  Added 6/16 08:01"});

  const QImage image = list->grab().toImage();
  const qreal dpr = image.devicePixelRatio();
  auto pixel = [&](QPointF at) { return image.pixelColor((at * dpr).toPoint()); };
  auto near = [](const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 60;
  };
  const AppPalette pal = theme.palette();
  const QColor background = list->palette().color(QPalette::Window);
  struct Case {
    int row;
    QColor colour;
    bool filled;
  };
  const Case cases[] = {{0, pal.gold, true},
                        {1, pal.silver, false},
                        {2, pal.bronze, false},
                        {3, theme.theme().hint, true},
                        {4, theme.theme().hint, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    const QRectF badge = list->badgeRect(c.row);
    // The ring's colour shows somewhere across its edge; inside it the fill or the background.
    bool ring = false;
    for (double x = badge.left(); x < badge.left() + 3; x += 0.5) {
      ring = ring || near(pixel(QPointF(x, badge.center().y())), c.colour);
    }
    const QColor inside = pixel(QPointF(badge.left() + 4, badge.center().y()));
    if (c.filled) {
      EXPECT_FALSE(near(inside, background)) << "a done potato's badge is filled";
      EXPECT_FALSE(ring) << "with no ring";
    } else {
      EXPECT_TRUE(ring) << "an open one's is a ring in its colour";
      EXPECT_TRUE(near(inside, background)) << "and hollow";
    }
  }

  // Too narrow for one line: the completion moves under the rest rather than being cut off.
  window.resize(320, 760);
  screen->resize(window.size());
  test::drainEvents();
  EXPECT_EQ(list->rowLayouts()[0].metaLines, (QStringList{"✓ Done  ·  Added 6/16 08:00", "Completed 6/18 09:30"}));
}

// The tomato's details grow to hold a long note once it is saved, and its tags are in the accent colour.
TEST_F(HistoryScreenTest, TomatoDetailsGrowToHoldALongNote) {
  const Task essay = create(QStringLiteral("Essay #writing"));
  const QString id = tomato(QDateTime(QDate(2025, 6, 18), QTime(8, 0)), {essay.id});
  setLanguage("en");
  HistoryScreen& s = showScreen();
  showWindow();
  detach(s.showRangeDetail());
  HistoryDetailSheet* sheet = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (sheet = window.findChild<HistoryDetailSheet*>()) != nullptr; }));
  ASSERT_TRUE(waitUntil([&] { return !sheet->list()->rowRect(id).isEmpty() && sheet->list()->isVisible(); }));
  QTest::mouseClick(sheet->list()->viewport(), Qt::LeftButton, Qt::NoModifier, sheet->list()->rowRect(id).center());
  QDialog* details = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (details = window.findChild<QDialog*>("pomodoroDetailDialog")) != nullptr; }));
  auto* tasksValue = details->findChild<QLabel*>("detailTasks");
  EXPECT_EQ(tasksValue->textFormat(), Qt::RichText);
  EXPECT_TRUE(
      tasksValue->text().contains(QStringLiteral("color:%1").arg(details->palette().color(QPalette::Link).name())));
  EXPECT_TRUE(tasksValue->text().contains(QStringLiteral("#writing")));

  details->findChild<QPushButton*>("detailEditNote")->click();
  QPlainTextEdit* field = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (field = window.findChild<QPlainTextEdit*>("editNoteField")) != nullptr; }));
  QString note;
  for (int i = 0; i < 12; ++i) note += QStringLiteral("A long note about the essay, line %1. ").arg(i);
  field->setPlainText(note);
  field->window()->findChild<QPushButton*>("editNoteSave")->click();
  auto* noteValue = details->findChild<QLabel*>("detailNote");
  ASSERT_TRUE(waitUntil([&] { return noteValue->text() == note.trimmed(); }));
  test::drainEvents();
  // Every field is whole: as tall as its text needs, inside the dialog.
  for (const char* name : {"detailTime", "detailTasks", "detailNote"}) {
    SCOPED_TRACE(name);
    auto* value = details->findChild<QLabel*>(name);
    EXPECT_GE(value->height(), value->heightForWidth(value->width()));
    const QRect inDialog(value->mapTo(details, QPoint(0, 0)), value->size());
    EXPECT_TRUE(details->rect().contains(inDialog));
  }
  details->findChild<QPushButton*>("detailClose")->click();
}

// The sheet's two lists each open at their top: a switch never keeps the other list's place.
TEST_F(HistoryScreenTest, DetailListsOpenAtTheirTop) {
  for (int i = 0; i < 20; ++i) {
    const Task t = create(QStringLiteral("Todo %1").arg(i));
    tomato(QDateTime(QDate(2025, 6, 18), QTime(6, i * 2)), {t.id});
    await(tasks().complete(t.id));
  }
  HistoryScreen& s = showScreen();
  showWindow();
  detach(s.showRangeDetail());
  HistoryDetailSheet* sheet = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (sheet = window.findChild<HistoryDetailSheet*>()) != nullptr; }));
  ASSERT_TRUE(waitUntil([&] { return sheet->list()->isVisible() && sheet->list()->ids().size() == 20; }));
  QScrollBar* bar = sheet->list()->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  for (const char* tab : {"detailPotatoTab", "detailTomatoTab", "detailPotatoTab"}) {
    SCOPED_TRACE(tab);
    bar->setValue(bar->maximum());
    sheet->findChild<QPushButton*>(tab)->click();
    EXPECT_EQ(bar->value(), 0);
  }
}

// The period sheet lists what its title names; "Select all" then "Delete" in the day mode takes
// today's tomatoes only, never the rest of the week loaded for the chart.
TEST_F(HistoryScreenTest, RangeDetailSelectAllDeletesOnlyThePeriod) {
  const QString monday = tomato(QDateTime(QDate(2025, 6, 16), QTime(9, 0)));
  const QString today = tomato(QDateTime(QDate(2025, 6, 18), QTime(8, 0)));
  setLanguage("en");
  HistoryScreen& s = showScreen();
  ASSERT_EQ(s.data().tomatoes.size(), 2);
  showWindow();
  detach(s.showRangeDetail());
  HistoryDetailSheet* sheet = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (sheet = window.findChild<HistoryDetailSheet*>()) != nullptr; }));
  EXPECT_EQ(sheet->list()->ids(), (QList<QString>{today}));
  EXPECT_EQ(sheet->findChild<QLabel*>("detailTitle")->text(), "Details · 6/18/2025");

  sheet->findChild<QPushButton*>("detailSelect")->click();
  sheet->findChild<QPushButton*>("detailSelectAll")->click();
  EXPECT_EQ(sheet->selectedTomatoes().size(), 1);
  EXPECT_EQ(sheet->findChild<QLabel*>("detailSelectCount")->text(), "1 / 1");
  sheet->findChild<QPushButton*>("detailDelete")->click();
  QPushButton* confirm = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (confirm = window.findChild<QPushButton*>("confirmDialogConfirm")) != nullptr; }));
  confirm->click();
  ASSERT_TRUE(waitUntil([&] { return window.findChild<HistoryDetailSheet*>() == nullptr; })) << "a deletion closes";
  ASSERT_TRUE(waitUntil([&] { return s.data().tomatoes.size() == 1; }));
  EXPECT_EQ(s.data().tomatoes[0].id, monday);
  EXPECT_FALSE(await(registry->pomodoroRepoProvider().getById(monday))->deletedAt);
}

// Custom: the grain choice first; a cancelled pick changes nothing; a picked range loads; choosing
// Custom again asks again rather than showing the old range.
TEST_F(HistoryScreenTest, CustomRangePickAndPickAgain) {
  tomato(QDateTime(QDate(2025, 6, 10), QTime(9, 0)));
  setLanguage("en");
  HistoryScreen& s = showScreen();
  std::optional<CustomRange> answer;
  s.setCustomRangePicker([&answer](QWidget*, CustomGrain, std::shared_ptr<const AppLocalizations>, QDate)
                             -> QCoro::Task<std::optional<CustomRange>> { co_return answer; });
  auto* body = s.findChild<QStackedWidget*>("historyBody");
  auto* grains = s.findChild<QWidget*>("customGrainPicker");
  s.setMode(RangeMode::Custom);
  EXPECT_EQ(body->currentWidget(), grains);
  EXPECT_FALSE(s.isLoading());

  grains->findChild<QAbstractButton*>("customGrainDay")->click();
  test::drainEvents();
  EXPECT_EQ(body->currentWidget(), grains) << "cancelled";
  EXPECT_FALSE(s.isLoading());

  answer = CustomRange{CustomGrain::Day, QDate(2025, 6, 1), QDate(2025, 6, 23)};
  grains->findChild<QAbstractButton*>("customGrainDay")->click();
  ASSERT_TRUE(waitUntil([&] { return s.customRange() && !s.isLoading() && s.buckets().size() == 23; }));
  EXPECT_EQ(s.buckets()[9].tomatoes, 1);
  EXPECT_EQ(s.findChild<QLabel*>("customRangeText")->text(), QStringLiteral("6/1/2025 \u2192 6/23/2025"));

  s.setMode(RangeMode::Day);
  ASSERT_TRUE(waitUntil([&] { return !s.isLoading(); }));
  s.setMode(RangeMode::Custom);
  EXPECT_FALSE(s.customRange());
  EXPECT_EQ(body->currentWidget(), grains);
}

// The readout follows the keyboard as it follows the pointer.
TEST_F(HistoryScreenTest, ChartReadoutFollowsArrowKeys) {
  for (int d = 16; d <= 18; ++d) tomato(QDateTime(QDate(2025, 6, d), QTime(9, 0)));
  tomato(QDateTime(QDate(2025, 6, 17), QTime(11, 0)));
  HistoryScreen& s = showScreen();
  s.setMode(RangeMode::Week);
  ASSERT_TRUE(waitUntil([&] { return !s.isLoading() && s.mode() == RangeMode::Week && s.buckets().size() == 4; }));
  showWindow();
  LineChartView* chart = s.chart();
  chart->setFocus();
  QTest::keyClick(chart, Qt::Key_Left);
  EXPECT_EQ(chart->touched(), 3) << "the first key picks the current bucket";
  EXPECT_EQ(chart->readout()->text(), QStringLiteral("6/16 \u2212 6/22  ·  🍅  4  ·  日均🍅  1.3"));
  QTest::keyClick(chart, Qt::Key_Left);
  EXPECT_EQ(chart->touched(), 2);
  QTest::keyClick(chart, Qt::Key_Escape);
  EXPECT_EQ(chart->touched(), -1);
  EXPECT_TRUE(chart->readout()->text().isEmpty());
}

// A long custom range scrolls sideways under the fixed axis, with the hint while more remains.
TEST_F(HistoryScreenTest, LongRangesScrollWithTheRightEdgeHint) {
  tomato(QDateTime(QDate(2024, 2, 1), QTime(9, 0)));
  HistoryScreen& s = showScreen();
  s.applyCustomRange(CustomRange{CustomGrain::Month, QDate(2023, 1, 1), QDate(2025, 6, 1)});
  ASSERT_TRUE(waitUntil([&] { return !s.isLoading() && s.buckets().size() == 30; }));
  LineChartView* chart = s.chart();
  EXPECT_TRUE(chart->isScrollable());
  EXPECT_EQ(chart->scrollOffset(), 0) << "starts at the oldest bucket";
  EXPECT_TRUE(chart->showsScrollHint());
  chart->setScrollOffset(chart->maxScroll());
  EXPECT_FALSE(chart->showsScrollHint());
  EXPECT_EQ(s.buckets()[13].label, "24/2");
}

TEST_F(HistoryScreenTest, ScreenshotsOfEveryModeInBothLanguagesAndThemes) {
  const Task essay = create(QStringLiteral("Essay #writing #school"));
  const Task run = create(QStringLiteral("Morning run #health"));
  const Task chores = create(QStringLiteral("Chores"));
  for (int d = 0; d < 60; ++d) {
    const QDate day = QDate(2025, 6, 18).addDays(-d);
    for (int k = 0; k < (d * 7) % 5; ++k) {
      tomato(QDateTime(day, QTime(8 + k, 0)), {k % 2 ? essay.id : run.id});
    }
  }
  tomato(QDateTime(QDate(2025, 6, 18), QTime(14, 0)), {essay.id, chores.id});
  await(tasks().complete(chores.id));
  window.resize(420, 860);
  HistoryScreen& s = showScreen();
  for (const char* mode : {"light", "dark"}) {
    theme.setMode(QString::fromLatin1(mode), false);
    for (const char* lang : {"en", "zh"}) {
      setLanguage(lang);
      for (int m = 0; m < kRangeModeCount; ++m) {
        s.setMode(RangeMode(m));
        if (RangeMode(m) == RangeMode::Custom) {
          s.grab().save(test::TaskAppFixture::screensDir() +
                        QStringLiteral("/history_%1_%2_custom_pick.png").arg(mode, lang));
          s.applyCustomRange(CustomRange{CustomGrain::Day, QDate(2025, 5, 27), QDate(2025, 6, 18)});
        }
        ASSERT_TRUE(waitUntil([&] { return !s.isLoading(); }));
        test::drainEvents();
        s.grab().save(test::TaskAppFixture::screensDir() + QStringLiteral("/history_%1_%2_%3.png").arg(mode, lang).arg(m));
      }
      s.setMode(RangeMode::Day);
    }
  }
}

}  // namespace
}  // namespace qm::history
