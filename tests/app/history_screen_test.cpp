#include "base/async.h"
#include "core/widgets/bottom_sheet.h"
#include "data/repositories/pomodoro_repository.h"
#include "data/repositories/session_attribution_repository.h"
#include "features/history/history_detail_sheet.h"
#include "features/history/history_screen.h"
#include "features/history/history_widgets.h"
#include "features/history/line_chart_view.h"
#include "task_app_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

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

  HistoryScreen* screen = nullptr;
};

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
