#pragma once

#include "features/history/leaderboard_view.h"
#include "features/history/logic/history_logic.h"

#include <QDate>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTimer;

namespace qm {

class AppLocalizations;
class Registry;
class ThemeController;

namespace history {

class ChipStrip;
class HistoryLoader;
class LineChartView;
class LinkRow;
class RankList;
class TagBarChart;
class CustomGrainPicker;
class CustomRangeBar;

// Asks the user for a custom range of a grain; nothing when cancelled. The page uses the dialogs of
// custom_range_dialogs.h; tests stand in for them.
using CustomRangePicker = std::function<QCoro::Task<std::optional<CustomRange>>(
    QWidget* parent, CustomGrain grain, std::shared_ptr<const AppLocalizations> strings, QDate today)>;

// The history tab ("Warehouse"): a period's tomatoes and harvested potatoes as a line chart with daily
// averages, tag bars, a top-10 ranking, all-time totals, and the detail sheets behind them.
//
// - It reads and never writes by itself; the detail sheet's edits go through the repositories and
//   end in a reload.
// - It reloads when it becomes visible (the tab turned current), when sessions, attributions or tasks
//   are written while it is shown (coalesced), and when the signed-in user changes; a change while
//   hidden waits for the next show. A newer load supersedes an older one: switching modes shows the
//   progress indicator until the new mode's data is in, never the previous mode's counts.
// - Dates are local and read anew at each load.
class HistoryScreen final : public QWidget {
  Q_OBJECT
 public:
  HistoryScreen(Registry& registry, ThemeController& theme, QWidget* parent = nullptr);
  ~HistoryScreen() override;

  RangeMode mode() const { return mode_; }
  // As a click on the mode's tab: custom forgets the range and shows the grain choice (no load);
  // other modes load.
  void setMode(RangeMode mode);
  const std::optional<CustomRange>& customRange() const { return custom_; }
  // Stores a picked range and loads it (what the pickers do after a confirm).
  void applyCustomRange(CustomRange range);
  void setCustomRangePicker(CustomRangePicker picker) { picker_ = std::move(picker); }

  // Starts a load of the current mode.
  void reload();
  bool isLoading() const;
  // What the last finished load brought, and what was computed from it.
  const HistoryData& data() const { return data_; }
  const QList<Bucket>& buckets() const { return buckets_; }
  const QList<TagSlice>& tagSlices() const { return tags_; }
  const QList<RankRow>& ranking() const { return ranking_; }
  LineChartView* chart() const { return chart_; }

  // The top tabs, "My Warehouse" and "Leaderboard", shown only while signed in. Signing out falls
  // back to the statistics; the leaderboard view is built anew each time its tab is chosen.
  enum class TopTab { Warehouse, Leaderboard };
  TopTab topTab() const { return topTab_; }
  void setTopTab(TopTab tab);
  // The leaderboard view while its tab is shown, else null.
  LeaderboardView* leaderboard() const { return leaderboard_; }

  // The detail sheet of the current period, or of one day.
  QCoro::Task<> showRangeDetail();
  QCoro::Task<> showDayDetail(QDate day);

 Q_SIGNALS:
  // A load finished and the page shows it.
  void refreshed();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void buildUi();
  QWidget* buildTopTabs();
  void onAuthChanged();
  void retranslate();
  void onLoaded(quint64 load, const HistoryData& data);
  void onFailed(quint64 load, const QString& message);
  void onTablesChanged(unsigned tables);
  void scheduleRefresh();
  void showBody();
  void fillDay();
  // Each returns whether there is anything to show ("No records yet" otherwise).
  bool fillPeriod();
  bool fillAll();
  QCoro::Task<> pickCustomRange(CustomGrain grain);
  QCoro::Task<> openDetail(QString title, DetailItems items);
  // The rows a detail sheet lists for `window`, read from the store when the load only counted.
  QCoro::Task<DetailItems> itemsFor(Window window);
  std::shared_ptr<const AppLocalizations> strings() const;
  // The detail sheet's edits: each writes through a repository, then reloads the page.
  static QCoro::Task<> editNote(QPointer<HistoryScreen> self, QString id, QString note);
  static QCoro::Task<> deleteSessions(QPointer<HistoryScreen> self, QList<QString> ids);
  static QCoro::Task<> deleteTasks(QPointer<HistoryScreen> self, QList<QString> ids);
  static QCoro::Task<> uncompleteTasks(QPointer<HistoryScreen> self, QList<QString> ids);

  Registry& registry_;
  ThemeController& theme_;
  HistoryLoader* loader_;
  CustomRangePicker picker_;
  RangeMode mode_ = RangeMode::Day;
  std::optional<CustomRange> custom_;
  // What a load was made for: everything computed from its data follows these, never the mode
  // chosen since (which may be another one by the time the load lands).
  struct Request {
    quint64 load = 0;
    RangeMode mode = RangeMode::Day;
    std::optional<CustomRange> custom;
    bool sameAs(RangeMode m, const std::optional<CustomRange>& c) const { return mode == m && custom == c; }
  };
  // The request the shown data belongs to; a load of another one shows the indicator.
  std::optional<Request> shownFor_;
  std::optional<Request> loadingFor_;
  // The mode and range the statistics page last showed: another one opens at its top.
  std::optional<Request> pageFor_;
  HistoryData data_;
  QList<Bucket> buckets_;
  QList<TagSlice> tags_;
  QList<RankRow> ranking_;
  QDateTime computedAt_;
  bool stale_ = false;
  bool everShown_ = false;
  QString error_;
  QTimer* refreshTimer_;

  TopTab topTab_ = TopTab::Warehouse;
  QWidget* topTabs_ = nullptr;
  QPushButton* warehouseTab_ = nullptr;
  QPushButton* leaderboardTab_ = nullptr;
  QStackedWidget* topStack_ = nullptr;
  QWidget* warehouse_ = nullptr;
  QPointer<LeaderboardView> leaderboard_;
  ChipStrip* modeStrip_ = nullptr;
  QButtonGroup* modeGroup_ = nullptr;
  QList<QPushButton*> modeButtons_;
  CustomRangeBar* rangeBar_ = nullptr;
  QStackedWidget* body_ = nullptr;
  QWidget* loadingPage_ = nullptr;
  QProgressBar* spinner_ = nullptr;
  QLabel* errorLabel_ = nullptr;
  CustomGrainPicker* grainPicker_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* column_ = nullptr;
  LinkRow* todayRow_ = nullptr;
  QLabel* chartTitle_ = nullptr;
  LineChartView* chart_ = nullptr;
  QWidget* totals_ = nullptr;
  QLabel* totalTomatoes_ = nullptr;
  QLabel* totalTomatoesCaption_ = nullptr;
  QLabel* totalPotatoes_ = nullptr;
  QLabel* totalPotatoesCaption_ = nullptr;
  QWidget* emptyPage_ = nullptr;
  QLabel* noRecords_ = nullptr;
  QLabel* tagTitle_ = nullptr;
  TagBarChart* tagChart_ = nullptr;
  QLabel* rankTitle_ = nullptr;
  RankList* rankList_ = nullptr;
  QLabel* rankEmpty_ = nullptr;
  QPushButton* detailButton_ = nullptr;
};

}  // namespace history
}  // namespace qm
